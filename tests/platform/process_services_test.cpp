#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/process_services.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::FakeEnvironment;
using test::TempDir;

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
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
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("made;touch")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("second")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("made")));
}

TEST(StartProgram, ArgumentsArriveWholeWithTheExtraEnvironment) {
  TempDir dir;
  // sh here is the started program itself, given its script as an
  // argument: it records what it received, one argument a line.
  std::string script = "printf '%s\\n' \"$@\" \"$PMW_TEST_VALUE\" > " + dir.file("got");
  std::string longArgument(300, 'x');
  pid_t pid = 0;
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
  EXPECT_EQ(ExitWindows(kEwRestartWindows, 0, env, app), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.file("restarted")));
}

}  // namespace
}  // namespace pmw
