#include "platform/process_services.h"

#include "platform/acting_user.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <string_view>

extern char** environ;

namespace pmw {

std::vector<std::string> SplitCommandWords(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  for (char c : commandLine) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

namespace {

struct Dirent64 {  // the kernel's linux_dirent64
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool closeListed(int keep) {
  int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buffer[4096];
  long got;
  // Linux lists the descriptors by number, so closing while reading skips none.
  while ((got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const Dirent64*>(buffer + at);
      at += entry->length;
      int fd = 0;
      const char* c = entry->name;
      if (*c < '0' || *c > '9') continue;
      for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
      if (fd > 2 && fd != keep && fd != dir) ::close(fd);
    }
  }
  ::close(dir);
  return got == 0;
}

bool closeEveryNumber(int keep) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  // A descriptor can be left above the soft limit from before it was
  // lowered: up to the hard limit, where that is a count one can run through.
  constexpr rlim_t kCountable = rlim_t{1} << 20;
  rlim_t end = limit.rlim_cur;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kCountable && limit.rlim_max > end)
    end = limit.rlim_max;
  if (end == RLIM_INFINITY || end > (rlim_t{1} << 30)) return false;
  for (rlim_t fd = 3; fd < end; ++fd)
    if (static_cast<int>(fd) != keep) ::close(static_cast<int>(fd));
  return true;
}

}  // namespace

bool CloseDescriptorsAbove2(int keep, CloseWay way) {
#ifdef SYS_close_range
  if (way == CloseWay::kBest) {
    auto closeRange = [](unsigned first, unsigned last) {
      return first > last || ::syscall(SYS_close_range, first, last, 0u) == 0;
    };
    if (keep < 3 ? closeRange(3, ~0u)
                 : closeRange(3, static_cast<unsigned>(keep) - 1) &&
                       closeRange(static_cast<unsigned>(keep) + 1, ~0u))
      return true;
    // An older kernel (ENOSYS), or a filter that forbids the call.
  }
#endif
  if (way != CloseWay::kEveryNumber && closeListed(keep)) return true;
  return closeEveryNumber(keep);
}

int WritingOnlyDescriptor(int fd) {
  // Above 2, so that the child's own 0 to 2, set from these, cannot close one.
  auto above2 = [](int opened) {
    if (opened < 0 || opened > 2) return opened;
    int moved = ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
    int code = errno;
    ::close(opened);
    errno = code;
    return moved;
  };
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (flags >= 0 && ::isatty(fd)) {
    RootRights caller;  // the terminal is the caller's
    const std::string again = "/proc/self/fd/" + std::to_string(fd);
    int writing = ::open(again.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (writing >= 0) return above2(writing);
  }
  // A file open for reading too has a place that a new descriptor would
  // not share, another device could act on being opened: neither is passed on.
  return above2(::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

std::vector<std::string> OwnersEnvironment(
    const std::vector<std::string>& caller, const std::optional<AccountEntry>& owner,
    const std::function<bool(const std::string& path, int access)>& ownerMay) {
  std::vector<std::string> result;
  if (owner) result.push_back("HOME=" + owner->home);
  if (owner) result.push_back("LOGNAME=" + owner->name);
  result.push_back(std::string("PATH=") + kOwnersPath);
  if (owner) result.push_back("SHELL=" + owner->shell);
  if (owner) result.push_back("USER=" + owner->name);

  std::vector<std::string_view> seen;
  auto firstOf = [&](std::string_view name) {
    for (std::string_view s : seen)
      if (s == name) return false;
    seen.push_back(name);
    return true;
  };
  std::optional<std::string> runtimeDir;
  for (const std::string& entry : caller)
    if (entry.starts_with("XDG_RUNTIME_DIR=")) {
      runtimeDir = entry.substr(16);
      break;
    }
  for (const std::string& entry : caller) {
    size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    std::string_view name(entry.data(), equals);
    std::string value = entry.substr(equals + 1);
    if (!firstOf(name)) continue;
    if (name == "DISPLAY" || name == "TERM" || name == "COLORTERM" || name == "LANG" ||
        name == "LANGUAGE" || name.starts_with("LC_") || name == "TZ" || name == "WINDIR" ||
        name == "WINEPREFIX") {
      result.push_back(entry);
    } else if (name == "XAUTHORITY") {
      if (!value.empty() && ownerMay(value, R_OK)) result.push_back(entry);
    } else if (name == "WAYLAND_DISPLAY" && !value.empty()) {
      // A bare name is a socket in the caller's runtime folder.
      std::string socket = value.starts_with("/") ? value
                           : runtimeDir && runtimeDir->starts_with("/") ? *runtimeDir + "/" + value
                                                                        : "";
      if (!socket.empty() && ownerMay(socket, W_OK)) result.push_back("WAYLAND_DISPLAY=" + socket);
    }
  }
  return result;
}

namespace {

std::vector<std::string> callerEnvironment() {
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  return variables;
}

// The environment of a program started for the acting account, built
// before the fork (after it nothing may allocate). The checks run with
// the owner's effective ids, which the process holds outside RootRights.
std::vector<std::string> ownersEnvironmentHere(const std::vector<std::string>& extra) {
  auto ownerMay = [](const std::string& path, int access) {
    return ::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0;
  };
  return MergeEnvironment(OwnersEnvironment(callerEnvironment(), ActingAccountEntry(), ownerMay),
                          extra);
}

// The files the child tries in turn for `program`, as execvp would: the
// name itself when it holds a "/", else each folder of the child's PATH.
std::vector<std::string> placesToTry(const std::string& program,
                                     const std::vector<std::string>& environment) {
  if (program.find('/') != std::string::npos) return {program};
  std::string path;
  for (const std::string& entry : environment)
    if (entry.starts_with("PATH=")) {
      path = entry.substr(5);
      break;
    }
  std::vector<std::string> places;
  size_t at = 0;
  while (at <= path.size()) {
    size_t colon = path.find(':', at);
    if (colon == std::string::npos) colon = path.size();
    // An empty entry would mean the current folder: never for another user's program.
    if (colon > at) places.push_back(path.substr(at, colon - at) + "/" + program);
    at = colon + 1;
  }
  return places;
}

// Runs a program for the owner of the Windows directory with nothing of
// root's: a fork that closes every descriptor but 0 to 2, leaves root's
// session (a program in root's terminal's session could push input into
// it), gives up root for good, and only then execs. The exec's failure
// comes back through a pipe that the exec closes.
int spawnAsOwner(const std::vector<std::string>& words, bool detach, pid_t* pid,
                 std::vector<std::string> environment) {
  // Standard output and error, when kept, only as descriptors that cannot
  // read: root's terminal is open for reading too, and a program of the
  // owner's holding it could read what root types next.
  struct Outputs {
    int fd[2] = {-1, -1};
    ~Outputs() {
      for (int f : fd)
        if (f >= 0) ::close(f);
    }
  } outputs;
  for (int i = 0; !detach && i < 2; ++i)
    if ((outputs.fd[i] = WritingOnlyDescriptor(i + 1)) < 0) return errno;
  std::vector<std::string> places = placesToTry(words.front(), environment);
  std::vector<char*> argv, envp, tries;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  for (std::string& v : environment) envp.push_back(v.data());
  envp.push_back(nullptr);
  for (std::string& p : places) tries.push_back(p.data());
  if (tries.empty()) return ENOENT;

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t child = ::fork();
  if (child < 0) {
    int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return code;
  }
  if (child == 0) {
    int code = 0;
    int none = ::open("/dev/null", O_RDWR);
    int out = detach ? none : outputs.fd[0], err = detach ? none : outputs.fd[1];
    if (none < 0 || ::dup2(none, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        !CloseDescriptorsAbove2(report[1]) || ::setsid() < 0 || !DropToActingUserForGood()) {
      code = errno ? errno : EPERM;
    } else {
      // As execvp: a folder where the program cannot be run is passed
      // over, and that is told only when no other folder has it.
      bool denied = false;
      for (char* place : tries) {
        ::execve(place, argv.data(), envp.data());
        code = errno;
        denied = denied || code == EACCES;
        if (code != EACCES && code != ENOENT && code != ENOTDIR) break;
      }
      if (denied && (code == ENOENT || code == ENOTDIR)) code = EACCES;
    }
    [[maybe_unused]] ssize_t w = ::write(report[1], &code, sizeof code);
    ::_exit(127);
  }
  ::close(report[1]);
  int code = 0;
  ssize_t got;
  while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == sizeof code) {
    ::waitpid(child, nullptr, 0);
    return code;
  }
  *pid = child;
  return 0;
}

// Spawns words[0] with the rest as arguments, with the caller's own
// rights (root's, when root works on a user's folder as that user); stdin
// from /dev/null, and the child in a session of its own when `detach` is
// set.
int spawnWords(const std::vector<std::string>& words, bool detach, pid_t* pid,
               char** environment = environ) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  RootRights caller;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (detach) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  }
  int rc = posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc;
}

}  // namespace

int WinExec(const std::string& commandLine, int /*show*/, pid_t* started) {
  return StartProgram(SplitCommandWords(commandLine), {}, started);
}

std::vector<std::string> MergeEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& extra) {
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> merged;
  for (const std::string& entry : base) {
    bool replaced = false;
    for (const std::string& e : extra) replaced = replaced || nameOf(e) == nameOf(entry);
    if (!replaced) merged.push_back(entry);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

namespace {

int startProgram(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, pid_t* started, bool asOwner) {
  if (arguments.empty() || arguments.front().empty()) return 2;
  pid_t pid = 0;
  int rc;
  if (asOwner && ActingAccount()) {
    rc = spawnAsOwner(arguments, /*detach=*/true, &pid, ownersEnvironmentHere(extraEnvironment));
  } else {
    std::vector<std::string> variables = MergeEnvironment(callerEnvironment(), extraEnvironment);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    rc = spawnWords(arguments, /*detach=*/true, &pid, envp.data());
  }
  if (rc != 0) return (rc == ENOENT || rc == EACCES) ? 2 : 0;
  if (started) *started = pid;
  return 33;
}

}  // namespace

int StartProgram(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, pid_t* started) {
  return startProgram(arguments, extraEnvironment, started, /*asOwner=*/false);
}

int StartProgramAsOwner(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& extraEnvironment) {
  return startProgram(arguments, extraEnvironment, nullptr, /*asOwner=*/true);
}

int ExitWindows(unsigned code, int /*reserved*/, const Environment& env, Application& app,
                std::string* report) {
  auto tell = [&](const std::string& text) {
    if (report) *report = text;
  };
  tell("");
  if ((code & 0xFFFFu) != kEwRestartWindows) return 0;
  auto command = env.variable("PMWARDEN_RESTART_COMMAND");
  if (!command) {
    tell("Windows must now be restarted for the new settings to take effect.");
    app.endNow(0);
    return 1;
  }
  std::vector<std::string> words = SplitCommandWords(*command);
  const std::string named = "the restart command \"" + *command + "\"";
  if (words.empty()) {
    tell("PMWARDEN_RESTART_COMMAND is empty: no restart command to run");
    return 0;
  }
  pid_t pid = 0;
  int rc = ActingAccount()
               ? spawnAsOwner(words, /*detach=*/false, &pid, ownersEnvironmentHere({}))
               : spawnWords(words, /*detach=*/false, &pid);
  if (rc != 0) {
    tell(named + " could not be started: " + std::strerror(rc));
    return 0;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      tell(named + " could not be waited for: " + std::strerror(errno));
      return 0;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    app.endNow(0);
    return 1;
  }
  if (WIFEXITED(status))
    tell(named + " exited with status " + std::to_string(WEXITSTATUS(status)));
  else if (WIFSIGNALED(status))
    tell(named + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
         strsignal(WTERMSIG(status)) + ")");
  return 0;
}

bool RestartWindowsRetrying(const RestartPolicy& policy, const Environment& env, Application& app,
                            const std::function<void(const std::string&)>& tell) {
  for (int attempt = 0; attempt < policy.attempts; ++attempt) {
    if (attempt > 0) policy.wait(policy.pause);
    std::string report;
    int accepted = ExitWindows(kEwRestartWindows, 0, env, app, &report);
    if (!report.empty()) tell(report);
    if (accepted != 0) return true;
  }
  return false;
}

}  // namespace pmw
