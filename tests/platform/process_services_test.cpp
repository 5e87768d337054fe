/*
 * Starts real child processes to check how programs are launched, which arguments, environment and
 * descriptors they get, and what the outcome of a restart command does to the application. A
 * launch result above 31 means started; 2 is expected for a missing program or an empty command.
 * Children are judged by their exit status, by files they write in a TempDir, or by a report
 * through a pipe. The filtering of the environment is checked without a child, with OwnerMay
 * answering the questions about access.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "platform/process_services.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using namespace std::chrono_literals;
using test::FakeEnvironment;
using test::TempDir;

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An exit status lies between 0 and 255, so -1 can't be mistaken for one; it stands for a child
  // that a signal ended.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SplitCommandWords, RunsOfBlanksSeparateOnce) {
  EXPECT_EQ(SplitCommandWords("  NOTEPAD.EXE   C:\\README.TXT "),
            (std::vector<std::string>{"NOTEPAD.EXE", "C:\\README.TXT"}));
  EXPECT_TRUE(SplitCommandWords("   ").empty());
}

TEST(WinExec, StartsTheProgramWithItsArgumentsAndNoShell) {
  TempDir dir;
  // A shell would run the second command; started directly, the whole word
  // is one file name.
  std::string target = dir.file("made;touch") + " " + dir.file("second");
  pid_t pid = 0;
  EXPECT_GT(WinExec("touch " + target, 1, &pid), 31);
  ASSERT_GT(pid, 0);
  // The files are looked for only after touch has ended, which is why WinExec is asked for the
  // pid.
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("made;touch")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("second")));
  // A shell would have cut the word at the semicolon and left a file of this name.
  EXPECT_FALSE(std::filesystem::exists(dir.file("made")));
}

TEST(StartProgram, ArgumentsArriveWholeWithTheExtraEnvironment) {
  TempDir dir;
  // sh here is the started program itself, given its script as an
  // argument: it records what it received, one argument a line.
  std::string script = "printf '%s\\n' \"$@\" \"$PMW_TEST_VALUE\" > " + dir.file("got");
  // Long enough that a shortened argument would show when the whole output is compared.
  std::string longArgument(300, 'x');
  pid_t pid = 0;
  // The word after the script becomes $0 of the started sh, so "$@" begins with "two words".
  EXPECT_GT(StartProgram({"sh", "-c", script, "sh", "two words", longArgument, "a;b"},
                         {"PMW_TEST_VALUE=set here"}, &pid),
            31);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_EQ(dir.read("got"), "two words\n" + longArgument + "\na;b\nset here\n");
  EXPECT_EQ(StartProgram({"no-such-program-pmwarden-test"}), 2);
  EXPECT_EQ(StartProgram({}), 2);
}

TEST(WinExec, MissingProgramGivesFileNotFound) {
  EXPECT_EQ(WinExec("no-such-program-pmwarden-test arg", 1), 2);
  EXPECT_EQ(WinExec("", 1), 2);
}

// What the owner of a user's folder may use, as the host would answer:
// each path with the accesses allowed on it.
struct OwnerMay {
  std::vector<std::pair<std::string, int>> allowed;
  // A pointer, so that the const call operator can still record and a copy of this object adds to
  // the same list. The caller owns the list; null means that nothing is recorded.
  std::vector<std::pair<std::string, int>>* asked = nullptr;
  bool operator()(const std::string& path, int access) const {
    if (asked) asked->emplace_back(path, access);
    // One entry must grant every bit asked for, and a path without an entry is refused. R_OK (4)
    // doesn't answer a question for W_OK (2), since 4 & 2 is 0.
    for (const auto& [p, a] : allowed)
      if (p == path && (a & access) == access) return true;
    return false;
  }
};

// Three cases start from this list, and no entry of it may come back as it stands: HOME, LOGNAME,
// PATH, SHELL and USER return with other values or not at all.
const std::vector<std::string> kRootsEnvironment = {
    "SECRET_CI_TOKEN=ghp_abc123",
    "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI",
    "HOME=/root",
    "PATH=/root/bin:/usr/sbin:/usr/bin",
    "USER=root",
    "LOGNAME=root",
    "SHELL=/bin/bash",
    "MAIL=/var/mail/root",
    "LD_PRELOAD=/root/lib/hook.so",
    "SSH_AUTH_SOCK=/tmp/ssh-root/agent.1",
    "SUDO_COMMAND=/usr/bin/pmwarden -uninstall",
    "PMWARDEN_USER=ann",
    "PMWARDEN_RESTART_COMMAND=wineboot --restart",
    "XDG_RUNTIME_DIR=/run/user/0",
    "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus",
};

// The first list is taken by value, so annsOwn and kRootsEnvironment are unchanged for the next
// case.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(OwnersEnvironment, KeepsOnlyWhatTheOwnersProgramNeedsOfTheCallers) {
  const AccountEntry ann{"ann", "/home/ann", "/bin/sh"};
  // Results are compared as lists, so order counts: these five come first, sorted by name, and the
  // entries kept from the caller follow in the caller's order. PATH isn't taken from the account
  // entry, which has no such field.
  const std::vector<std::string> annsOwn = {"HOME=/home/ann", "LOGNAME=ann",
                                            "PATH=/usr/local/bin:/usr/bin:/bin", "SHELL=/bin/sh",
                                            "USER=ann"};
  struct Case {
    const char* name;
    std::vector<std::string> caller;
    std::optional<AccountEntry> owner;
    // Granted to the owner; anything else is refused. For the empty display names and the relative
    // runtime folder the grant matches the path on purpose, so those entries go because of their
    // form and not for lack of access.
    std::vector<std::pair<std::string, int>> ownerMay;
    // LCX is absent here although LC_ALL and LC_MESSAGES stay: beginning with LC is not enough to
    // be kept.
    std::vector<std::string> expected;
  } cases[] = {
      {"root's secrets, home, path and session go; the owner's own come from the account",
       kRootsEnvironment, ann, {}, annsOwn},
      {"the display, the terminal, the language and the installation stay",
       plus(kRootsEnvironment,
            {"DISPLAY=:1", "TERM=xterm-256color", "COLORTERM=truecolor", "LANG=de_DE.UTF-8",
             "LANGUAGE=de:en", "LC_ALL=C.UTF-8", "LC_MESSAGES=de_DE.UTF-8", "TZ=Europe/Berlin",
             "WINDIR=/home/ann/dos/WINDOWS", "WINEPREFIX=/home/ann/.wine", "LOCPATH=/root/locale",
             "TERMINFO=/root/.terminfo", "WINEDEBUG=+all", "LCX=1"}),
       ann,
       {},
       plus(annsOwn, {"DISPLAY=:1", "TERM=xterm-256color", "COLORTERM=truecolor",
                      "LANG=de_DE.UTF-8", "LANGUAGE=de:en", "LC_ALL=C.UTF-8",
                      "LC_MESSAGES=de_DE.UTF-8", "TZ=Europe/Berlin",
                      "WINDIR=/home/ann/dos/WINDOWS", "WINEPREFIX=/home/ann/.wine"})},
      {"root's cookie, which the owner cannot read, goes",
       {"DISPLAY=:0", "XAUTHORITY=/root/.Xauthority"}, ann, {{"/root/.Xauthority", W_OK}},
       plus(annsOwn, {"DISPLAY=:0"})},
      {"a cookie the owner may read stays",
       {"XAUTHORITY=/tmp/xauth-shared", "DISPLAY=:0"}, ann, {{"/tmp/xauth-shared", R_OK}},
       plus(annsOwn, {"XAUTHORITY=/tmp/xauth-shared", "DISPLAY=:0"})},
      {"a Wayland socket's bare name is made absolute in root's runtime folder, which goes",
       {"XDG_RUNTIME_DIR=/run/user/0", "WAYLAND_DISPLAY=wayland-0"}, ann,
       {{"/run/user/0/wayland-0", W_OK}}, plus(annsOwn, {"WAYLAND_DISPLAY=/run/user/0/wayland-0"})},
      {"a Wayland socket the owner may only read is no connection",
       {"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=/run/user/0"}, ann,
       {{"/run/user/0/wayland-0", R_OK}}, annsOwn},
      {"an absolute Wayland socket is asked about as it is",
       {"WAYLAND_DISPLAY=/run/shared/wayland-1"}, ann, {{"/run/shared/wayland-1", W_OK}},
       plus(annsOwn, {"WAYLAND_DISPLAY=/run/shared/wayland-1"})},
      {"a bare Wayland name without a runtime folder, or with a relative one, names nothing",
       {"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=run"}, ann, {{"run/wayland-0", W_OK}},
       annsOwn},
      {"empty display names are no paths to ask about",
       {"XAUTHORITY=", "WAYLAND_DISPLAY="}, ann, {{"", R_OK | W_OK}}, annsOwn},
      {"a name given twice counts once, with its first value; entries without a name go",
       {"DISPLAY=:1", "DISPLAY=:9", "HOME=/root", "noequals", "=value", "LANG=C", "LANG=de"},
       ann, {}, plus(annsOwn, {"DISPLAY=:1", "LANG=C"})},
      {"an account without an entry is given no name, home or shell; the safe path stays",
       kRootsEnvironment, std::nullopt, {}, {"PATH=/usr/local/bin:/usr/bin:/bin"}},
  };
  for (const Case& c : cases) {
    // For root's cookie the grant is W_OK alone. Asked about R_OK, OwnerMay says no, so only
    // DISPLAY=:0 follows the owner's five entries.
    EXPECT_EQ(OwnersEnvironment(c.caller, c.owner, OwnerMay{c.ownerMay}), c.expected) << c.name;
  }
}

TEST(OwnersEnvironment, AsksToReadTheCookieAndToWriteTheSocket) {
  std::vector<std::pair<std::string, int>> asked;
  // With nothing granted, both questions are refused but still recorded. The resulting environment
  // is of no interest here.
  OwnersEnvironment({"XAUTHORITY=/x/cookie", "WAYLAND_DISPLAY=/x/socket", "DISPLAY=:0"},
                    AccountEntry{"ann", "/home/ann", "/bin/sh"}, OwnerMay{{}, &asked});
  // DISPLAY names no file, so it leads to no question.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"/x/cookie", R_OK},
                                                             {"/x/socket", W_OK}}));
}

// Which descriptors from 3 to 1100 a child has open after closing with
// `way`, having first opened 5, 9, 64 and 1050 (where the limit allows)
// and kept its report pipe.
std::pair<std::set<int>, bool> openAfterClosing(CloseWay way, int* keptAt) {
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  pid_t child = ::fork();
  // Closing happens in a fork, so the test process keeps its own descriptors. The child reports
  // through the pipe and leaves by _exit, never returning into the test runner.
  if (child == 0) {
    struct rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // A descriptor's number must be below the soft limit. If that stays at 1024, for example, dup2
    // to 1050 fails and that number simply drops out of the test.
    if (limit.rlim_cur < 1100 && limit.rlim_max >= 1100) {
      limit.rlim_cur = 1100;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Only what is opened here: the last way cannot reach a descriptor
    // inherited above a lowered hard limit.
    CloseDescriptorsAbove2(report[1], CloseWay::kListed);
    int any = ::open("/dev/null", O_RDONLY);
    // The gaps between the numbers matter: a way that stopped at the first unused number would
    // leave later ones open. The report pipe's number is skipped because dup2 onto it would
    // replace the pipe and lose the report.
    for (int fd : {5, 9, 64, 1050})
      if (fd != report[1]) ::dup2(any, fd);
    bool done = CloseDescriptorsAbove2(report[1], way);
    std::string open = done ? "1" : "0";
    // F_GETFD fails on a closed descriptor and changes nothing on an open one, so it serves as a
    // probe.
    for (int fd = 3; fd <= 1100; ++fd)
      if (::fcntl(fd, F_GETFD) >= 0) open += " " + std::to_string(fd);
    [[maybe_unused]] ssize_t w = ::write(report[1], open.data(), open.size());
    ::_exit(0);
  }
  ::close(report[1]);
  *keptAt = report[1];
  // The loop below ends once no writing end is open. The parent's was closed above and the child's
  // closes at _exit; with the parent's still open, the read would wait forever.
  std::string got;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  std::set<int> open;
  // The report is a flag followed by numbers, each after a blank. For "1 4" the first blank is at
  // index 1, and atoi reads 4 from index 2.
  size_t at = got.find(' ');
  while (at != std::string::npos) {
    open.insert(std::atoi(got.c_str() + at + 1));
    at = got.find(' ', at + 1);
  }
  return {open, got.starts_with("1")};
}

TEST(CloseDescriptorsAbove2, EveryWayLeavesOnlyTheOneKept) {
  for (CloseWay way : {CloseWay::kBest, CloseWay::kListed, CloseWay::kEveryNumber}) {
    int kept = -1;
    auto [open, done] = openAfterClosing(way, &kept);
    EXPECT_TRUE(done) << static_cast<int>(way);
    // The pipe gets whatever number is free, so the helper hands it back. It must be in the set,
    // since the report came through it.
    EXPECT_EQ(open, std::set<int>{kept}) << static_cast<int>(way);
  }
}

TEST(WritingOnlyDescriptor, HandsOnWritingAndNeverReading) {
  TempDir dir;
  dir.write("log", "root's own lines\n");
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // O_NOCTTY keeps the test process from gaining this terminal as its controlling one.
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0) << "no pseudo-terminal to test with";
  // The terminal's other side can be opened only after grantpt and unlockpt.
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  int terminalSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminalSide, 0);
  int file = ::open(dir.file("log").c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(file, 0);
  // Opened and closed at once to get a number that is not in use. Nothing opened from here to its
  // case may stay open, or it could take that number.
  int closed = ::open("/dev/null", O_RDONLY);
  ::close(closed);
  struct stat devNull {};
  ASSERT_EQ(::stat("/dev/null", &devNull), 0);

  struct Case {
    const char* name;
    int fd;
    bool sameTarget;  // else /dev/null
  } cases[] = {
      {"a pipe's writing end", pipeEnds[1], true},
      {"a terminal open for reading and writing", terminalSide, true},
      {"a pipe's reading end", pipeEnds[0], false},
      {"a file open for reading and writing", file, false},
      {"a closed descriptor", closed, false},
  };
  for (const Case& c : cases) {
    int got = WritingOnlyDescriptor(c.fd);
    // Below 3 are the standard streams, which the result must not occupy. The close-on-exec flag
    // checked next means that it won't outlast an exec in this process.
    ASSERT_GE(got, 3) << c.name;
    EXPECT_EQ(::fcntl(got, F_GETFL) & O_ACCMODE, O_WRONLY) << c.name;
    EXPECT_TRUE(::fcntl(got, F_GETFD) & FD_CLOEXEC) << c.name;
    struct stat target {}, result {};
    ASSERT_EQ(::fstat(got, &result), 0);
    if (c.sameTarget) {
      ASSERT_EQ(::fstat(c.fd, &target), 0);
      // The inode tells one pipe from another; the device number below identifies the terminal.
      EXPECT_EQ(result.st_ino, target.st_ino) << c.name;
      EXPECT_EQ(result.st_rdev, target.st_rdev) << c.name;
    } else {
      // Neither a pipe nor a regular file has the device number of /dev/null, so a match shows
      // that the target was exchanged.
      EXPECT_EQ(result.st_rdev, devNull.st_rdev) << c.name;
    }
    ::close(got);
  }
  // What goes through the terminal's copy arrives on the terminal.
  int copy = WritingOnlyDescriptor(terminalSide);
  ASSERT_EQ(::write(copy, "x", 1), 1);
  char arrived = 0;
  EXPECT_EQ(::read(terminal, &arrived, 1), 1);
  EXPECT_EQ(arrived, 'x');
  char ignored;
  // The terminal was opened for both directions, yet its copy must refuse to read.
  EXPECT_LT(::read(copy, &ignored, 1), 0);
  for (int fd : {copy, pipeEnds[0], pipeEnds[1], terminal, terminalSide, file}) ::close(fd);
  EXPECT_EQ(dir.read("log"), "root's own lines\n");
}

TEST(StartProgramAsOwner, WorkingAsItselfTheProgramIsTheCallersOwn) {
  // Not root on another user's folder: nothing is taken away.
  TempDir dir;
  // Set in the test process itself, because the started program is to inherit it.
  ASSERT_EQ(::setenv("PMW_TEST_CALLERS", "kept", 1), 0);
  // The output is written under another name and then renamed within the folder, so the waiting
  // loop below can't find a half-written file.
  std::string script = "printf '%s\\n' \"$PMW_TEST_CALLERS\" \"$PMW_TEST_VALUE\" > " +
                       dir.file("got.tmp") + " && mv " + dir.file("got.tmp") + " " +
                       dir.file("got");
  EXPECT_GT(StartProgramAsOwner({"sh", "-c", script}, {"PMW_TEST_VALUE=added"}), 31);
  ::unsetenv("PMW_TEST_CALLERS");
  // No pid is requested, so the test polls for the file: 500 rounds of 10 ms, about five seconds
  // at most.
  for (int i = 0; i < 500 && !dir.exists("got"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(dir.exists("got")) << "the program never wrote what it got";
  EXPECT_EQ(dir.read("got"), "kept\nadded\n");
  EXPECT_EQ(StartProgramAsOwner({"no-such-program-pmwarden-test"}), 2);
}

TEST(ExitWindows, RestartCommandDecidesWhetherWindowsAccepted) {
  struct Case {
    std::optional<std::string> command;
    int result;
    bool ended;
  } cases[] = {
      {"true", 1, true},
      {"false", 0, false},
      {"no-such-program-pmwarden-test", 0, false},
      {std::nullopt, 1, true},  // unset: the user restarts by hand
  };
  // Status 0 from `true` gives 1 and ends the application; status 1 from `false` gives 0 and
  // leaves it running. A command that can't be started counts as a refusal too. Each case has its
  // own Application, since an ended one would spoil the next check.
  for (const Case& c : cases) {
    FakeEnvironment env;
    if (c.command) env.variables["PMWARDEN_RESTART_COMMAND"] = *c.command;
    test::ScriptedMessages messages;
    Application app(messages);
    EXPECT_EQ(ExitWindows(kEwRestartWindows, 0, env, app), c.result) << c.command.value_or("unset");
    EXPECT_EQ(app.ended(), c.ended);
    if (c.ended) {
      EXPECT_EQ(app.exitCode(), 0);
    }
  }
}

TEST(ExitWindows, RestartCommandArgumentsArePassedAsWords) {
  TempDir dir;
  FakeEnvironment env;
  env.variables["PMWARDEN_RESTART_COMMAND"] = "touch " + dir.file("restarted");
  test::ScriptedMessages messages;
  Application app(messages);
  // Taken as one word, the whole string would name no program and the result would be 0.
  EXPECT_EQ(ExitWindows(kEwRestartWindows, 0, env, app), 1);
  // There is no waiting loop: the command must have finished by the time ExitWindows returns.
  EXPECT_TRUE(std::filesystem::exists(dir.file("restarted")));
}

}  // namespace
}  // namespace pmw
