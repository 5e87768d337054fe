#include "access/password_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

namespace pmw {

GuardClock SystemGuardClock() {
  return GuardClock{
      [] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
      },
      [](int64_t ms) {
        // sleep_for may be cut short by a signal on some hosts: wait out
        // the whole of it against the steady clock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_until(end);
      }};
}

namespace {

// The end of the wait the file holds; 0 for a fresh file. Anything else
// than the decimal this file writes (a file cut short by a crash) counts
// as a wrong password just now: a damaged file never shortens the wait.
int64_t waitEnd(int fd, int64_t now) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n == 0) return 0;
  if (n < 0) return now + kWrongPasswordWaitMilliseconds;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\n') return now + kWrongPasswordWaitMilliseconds;
  return value;
}

std::string reasonOf(const std::string& what, int code) {
  return what + ": " + std::strerror(code);
}

}  // namespace

std::unique_ptr<PasswordTurn> PasswordTurn::Take(const std::string& guardFolder, uint32_t account,
                                                 const GuardClock& clock, std::string* why) {
  const std::string path = guardFolder + std::to_string(account);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    *why = reasonOf("cannot open " + path, errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    *why = path + " is not a plain file of one name";
    return nullptr;
  }
  // Another check of this account holds the lock through its wait: this
  // one queues behind it.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int code = errno;
    ::close(fd);
    *why = reasonOf("cannot lock " + path, code);
    return nullptr;
  }
  const int64_t now = clock.nowMilliseconds();
  // The end is never further than one wait away: a clock set back must
  // not lock the account out for the time it went back.
  const int64_t left = std::min(waitEnd(fd, now) - now, kWrongPasswordWaitMilliseconds);
  if (left > 0) clock.sleepMilliseconds(left);
  std::unique_ptr<PasswordTurn> turn(new PasswordTurn(fd, clock));
  if (!turn->writeWaitEnd()) {
    *why = reasonOf("cannot write the turn of " + path, errno);
    return nullptr;
  }
  return turn;
}

PasswordTurn::~PasswordTurn() { ::close(fd_); }

bool PasswordTurn::writeWaitEnd() {
  // Always the same width, written over the old one in one write: the
  // file is never empty on the way (an empty file means no wait), so a
  // helper killed in the middle of this leaves a wait all the same.
  char end[32];
  const int length = std::snprintf(end, sizeof end, "%020lld\n",
                                   static_cast<long long>(clock_.nowMilliseconds() + kWrongPasswordWaitMilliseconds));
  if (length != 21) {
    errno = ERANGE;
    return false;
  }
  ssize_t n = ::pwrite(fd_, end, static_cast<size_t>(length), 0);
  if (n == length && ::ftruncate(fd_, length) != 0) return false;
  if (n >= 0 && n != length) errno = ENOSPC;
  return n == length;
}

void PasswordTurn::rightPassword() { [[maybe_unused]] int cleared = ::ftruncate(fd_, 0); }

void PasswordTurn::wrongPassword() {
  // Should this write fail, the one made when the turn was taken stands.
  writeWaitEnd();
  clock_.sleepMilliseconds(kWrongPasswordWaitMilliseconds);
}

namespace {

bool rootAlone(const std::string& folder, const struct stat& st, std::string* why) {
  if (!S_ISDIR(st.st_mode)) {
    *why = folder + " is not a folder";
    return false;
  }
  if (st.st_uid != 0) {
    *why = folder + " is not root's";
    return false;
  }
  if ((st.st_mode & 0022) != 0 && (st.st_mode & S_ISVTX) == 0) {
    *why = folder + " may be written by others than root";
    return false;
  }
  return true;
}

}  // namespace

bool FolderOnlyRootCanChange(const std::string& folder, std::string* why) {
  if (folder.empty() || folder.front() != '/') {
    *why = "\"" + folder + "\" is not an absolute path";
    return false;
  }
  // Each folder from the top down, none of them followed through a link:
  // the kernel's path of the running program has none.
  for (size_t end = 0; end != std::string::npos; end = folder.find('/', end + 1)) {
    const std::string path = end == 0 ? "/" : folder.substr(0, end);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      *why = reasonOf("cannot examine " + path, errno);
      return false;
    }
    if (!rootAlone(path, st, why)) return false;
  }
  if (!folder.ends_with('/')) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
      *why = reasonOf("cannot examine " + folder, errno);
      return false;
    }
    if (!rootAlone(folder, st, why)) return false;
  }
  return true;
}

std::string GuardFolderFor(const std::string& programDir) {
  for (const char* tail : {"/lib/pmwarden/", "/lib64/pmwarden/"}) {
    if (!programDir.ends_with(tail)) continue;
    std::string prefix = programDir.substr(0, programDir.size() - std::strlen(tail));
    if (prefix.ends_with("/usr")) prefix.erase(prefix.size() - 4);
    return prefix + "/var/lib/pmwarden/";
  }
  return "";
}

bool GuardFolderIsSafe(const std::string& guardFolder, std::string* why) {
  std::string folder = guardFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos ||
      !FolderOnlyRootCanChange(slash == 0 ? "/" : folder.substr(0, slash), why))
    return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    *why = reasonOf("cannot examine " + folder, errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 0007) != 0) {
    *why = folder + " is not a folder of root's that others may neither read nor write";
    return false;
  }
  return true;
}

bool ReadCheckedPassword(int fd, std::string* password) {
  password->clear();
  char c;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    if (password->size() == kLongestCheckedPassword) return false;
    *password += c;
  }
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return true;
}

}  // namespace pmw
