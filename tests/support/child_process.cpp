/*
 * Forks, runs the callable in the child and turns the parent's wait status into an optional exit
 * code.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace pmw::test {

std::optional<int> ExitCodeOfChild(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  // _exit skips the atexit handlers and stdio buffers copied from the parent; only the low 8 bits
  // reach it, so 256 reads as 0.
  if (pid == 0) ::_exit(child());
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace pmw::test
