// pmwarden-ctl's entry: the password is read from the descriptor given by
// --password-fd, else from the terminal without echo.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "companion/companion.h"

namespace {

// One line from a descriptor, without its end; nothing at its end.
std::optional<std::string> readLine(int fd) {
  std::string line;
  char c;
  ssize_t n;
  while ((n = ::read(fd, &c, 1)) == 1 && c != '\n') line += c;
  if (n <= 0 && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> readFromTerminal() {
  int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return std::nullopt;
  termios saved{};
  bool quiet = ::tcgetattr(tty, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &silent);
  }
  const char prompt[] = "Password: ";
  [[maybe_unused]] ssize_t w = ::write(tty, prompt, sizeof prompt - 1);
  std::optional<std::string> line = readLine(tty);
  if (quiet) ::tcsetattr(tty, TCSAFLUSH, &saved);
  w = ::write(tty, "\n", 1);
  ::close(tty);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int fd = -1;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--password-fd") {
      char* end = nullptr;
      long n = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : -1;
      if (n < 0 || !end || *end != '\0') {
        std::cerr << "pmwarden-ctl: --password-fd needs a file descriptor number\n"
                     "Try 'pmwarden-ctl --help'.\n";
        return pmw::kCtlUsage;
      }
      fd = static_cast<int>(n);
    }
  pmw::HostFileSystem files;
  pmw::ProcessEnvironment env;
  pmw::CompanionIo io{std::cout, std::cerr, [fd] { return fd >= 0 ? readLine(fd) : readFromTerminal(); }};
  return pmw::RunCompanion(args, env, files, io);
}
