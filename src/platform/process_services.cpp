#include "platform/process_services.h"

#include "platform/acting_user.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Runs a program of the Windows directory with nothing but its owner's
// rights: a fork that gives up root for good before the exec. The exec's
// failure comes back through a pipe that the exec closes.
int spawnAsOwner(char* const* argv, bool detach, pid_t* pid, char** environment) {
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
    if (none < 0 || ::dup2(none, 0) < 0 || (detach && (::dup2(none, 1) < 0 || ::dup2(none, 2) < 0)) ||
        (detach && ::setsid() < 0) || !DropToActingUserForGood())
      code = errno ? errno : EPERM;
    else {
      if (none > 2) ::close(none);
      ::execvpe(argv[0], argv, environment);
      code = errno;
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

// Spawns words[0] with the rest as arguments; stdin from /dev/null, and the
// child in a session of its own when `detach` is set. A command of the
// caller's runs with the caller's own rights (root's, when root works on a
// user's folder as that user); one of the Windows directory's with its
// owner's only.
int spawnWords(const std::vector<std::string>& words, bool detach, pid_t* pid,
               char** environment = environ, bool asOwner = false) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  if (asOwner && ActingAccount()) return spawnAsOwner(argv.data(), detach, pid, environment);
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
  std::vector<std::string> base;
  for (char** e = environ; *e; ++e) base.emplace_back(*e);
  std::vector<std::string> variables = MergeEnvironment(base, extraEnvironment);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = spawnWords(arguments, /*detach=*/true, &pid, envp.data(), asOwner);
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
  if (int rc = spawnWords(words, /*detach=*/false, &pid); rc != 0) {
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
