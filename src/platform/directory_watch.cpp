/*
 * Keeps one inotify descriptor for its whole life and turns the kernel's raw records into Event
 * values. The constructor stores the error for ok to report later; add hands out the kernel's
 * watch numbers, and take returns events carrying those same numbers, so the caller must remember
 * which folder each stands for.
 */
#include "platform/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pmw {

DirectoryWatch::DirectoryWatch() {
  // Non-blocking, so that take can read until nothing is left and then return.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) error_ = errno;
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool DirectoryWatch::ok(std::string* err) const {
  if (fd_ >= 0) return true;
  if (err) *err = std::string("the kernel offers no file change notification (inotify): ") + std::strerror(error_);
  return false;
}

int DirectoryWatch::add(const std::string& folder, Interest interest, std::string* err) {
  // Without IN_MASK_ADD, a second add for the same folder would replace the first interest instead
  // of joining it.
  uint32_t mask = IN_ONLYDIR | IN_MASK_ADD | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                  IN_DELETE_SELF | IN_MOVE_SELF;
  // A write is told once it ends (IN_CLOSE_WRITE) and while it goes on
  // (IN_MODIFY), so that a writer that keeps the file open is seen too.
  if (interest == FilesChanged) mask |= IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB;
  const int watch = ::inotify_add_watch(fd_, folder.c_str(), mask);
  if (watch < 0 && err) *err = folder + ": " + std::strerror(errno);
  return watch;
}

void DirectoryWatch::remove(int watch) {
  if (watch >= 0) ::inotify_rm_watch(fd_, watch);
}

std::vector<DirectoryWatch::Event> DirectoryWatch::take() {
  std::vector<Event> events;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return events;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      Event event;
      event.watch = e->wd;
      if (e->len > 0) event.name = std::string(e->name, strnlen(e->name, e->len));
      // IN_IGNORED also follows remove, so a watch the caller dropped itself can still report
      // folderGone.
      event.folderGone = (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
      event.overflow = (e->mask & IN_Q_OVERFLOW) != 0;
      events.push_back(std::move(event));
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

}  // namespace pmw
