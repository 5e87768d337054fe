#include "access/password_helper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pmw {

namespace {

struct HelperRun {
  bool ran = false;
  int status = -1;  // the exit code, -1 when it did not exit
  std::string out, err;
};

// All a descriptor gives, up to a bound far beyond the helper's words.
std::string readAll(int fd) {
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() < 4096) text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Runs the helper with `argument` (none when empty) and `input` on its
// standard input, in an empty environment: it reads none. Its standard
// input is a socket, so that a helper that ends before reading costs the
// caller no SIGPIPE.
HelperRun runHelper(const std::string& helper, const char* argument, std::string input,
                    std::string* why) {
  HelperRun run;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
  };
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
      ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    *why = std::string("cannot start ") + kPasswordHelperName + ": " + std::strerror(errno);
    closeAll();
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[1], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(helper.c_str())};
  if (argument) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  char* environment[] = {nullptr};
  pid_t pid = -1;
  int code = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[1]);
  ::close(out[1]);
  ::close(err[1]);
  in[1] = out[1] = err[1] = -1;
  if (code != 0) {
    *why = "cannot start " + helper + ": " + std::strerror(code);
    sodium_memzero(input.data(), input.size());
    closeAll();
    return run;
  }
  input += '\n';
  for (size_t sent = 0; sent < input.size();) {
    ssize_t n = ::send(in[0], input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // it ended without reading: its answer says why
    sent += static_cast<size_t>(n);
  }
  sodium_memzero(input.data(), input.size());
  ::shutdown(in[0], SHUT_WR);
  run.out = readAll(out[0]);
  run.err = readAll(err[0]);
  closeAll();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      *why = std::string("cannot wait for ") + kPasswordHelperName + ": " + std::strerror(errno);
      return run;
    }
  run.ran = true;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The helper's reason, or what it did instead of answering.
std::string noAnswer(const std::string& helper, const HelperRun& run) {
  std::string told = run.err;
  while (!told.empty() && (told.back() == '\n' || told.back() == '\r')) told.pop_back();
  if (!told.empty()) return told;
  return helper + " gave no answer (" +
         (run.status < 0 ? std::string("it was killed") : "exit " + std::to_string(run.status)) + ")";
}

}  // namespace

HelperAnswer AskPasswordHelper(const std::string& helper, std::string_view typed, std::string* why) {
  std::string reason;
  HelperRun run = runHelper(helper, nullptr, std::string(typed), &reason);
  if (run.ran && run.status == 0 && run.out == "yes\n") return HelperAnswer::Right;
  if (run.ran && run.status == 1 && run.out == "no\n") return HelperAnswer::Wrong;
  if (why) *why = run.ran ? noAnswer(helper, run) : reason;
  return HelperAnswer::Unanswered;
}

bool AskStoredPasswordKind(const std::string& helper, StoredPasswordKind* kind, std::string* why) {
  std::string reason;
  HelperRun run = runHelper(helper, "--state", "", &reason);
  if (run.ran && run.status == 0) {
    if (run.out == "none\n") *kind = StoredPasswordKind::None;
    else if (run.out == "verifier\n") *kind = StoredPasswordKind::Verifier;
    else if (run.out == "in-clear\n") *kind = StoredPasswordKind::InClear;
    else run.status = -1;
    if (run.status == 0) return true;
  }
  if (why) *why = run.ran ? noAnswer(helper, run) : reason;
  return false;
}

namespace {

// Whether this account is refused reading `file` by its rights (not
// because it is missing or damaged).
bool refusedToUs(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES;
}

}  // namespace

bool LoadPasswordThroughHelper(Password& password, const RecordPlace& place, std::string* why) {
  const std::string helper = place.programDir + kPasswordHelperName;
  if (::access(helper.c_str(), X_OK) != 0) return false;
  if (!refusedToUs(place.programFile) && !refusedToUs(place.programDir + "PMWARDEN.OLD") &&
      !refusedToUs(place.programDir + "PMWARDEN.OLD.carrying"))
    return false;
  StoredPasswordKind kind = StoredPasswordKind::None;
  if (!AskStoredPasswordKind(helper, &kind, why)) return false;
  password = kind == StoredPasswordKind::None ? Password() : Password::CheckedByHelper(helper, kind);
  return true;
}

}  // namespace pmw
