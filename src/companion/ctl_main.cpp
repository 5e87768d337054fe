// pmwarden-ctl's entry: the password is read from the descriptor given by
// --password-fd, else from the terminal without echo.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "companion/companion.h"

namespace {

// No password is this long: a longer line is refused, not read to its end
// (a descriptor on /dev/zero would otherwise be read for ever).
constexpr size_t kLongestPasswordLine = 255;

// One line from a descriptor, without its end; nothing at its end. Read a
// byte at a time, so that the next attempt's line stays in the descriptor.
std::optional<std::string> readLine(int fd, std::string* why) {
  std::string line;
  char c;
  ssize_t n;
  while ((n = ::read(fd, &c, 1)) == 1 && c != '\n') {
    if (line.size() == kLongestPasswordLine) {
      *why = "the password line is longer than " + std::to_string(kLongestPasswordLine) +
             " characters";
      return std::nullopt;
    }
    line += c;
  }
  if (n <= 0 && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> readFromTerminal(const std::string& prompt, std::string* why) {
  int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return std::nullopt;
  termios saved{};
  bool quiet = ::tcgetattr(tty, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &silent);
  }
  [[maybe_unused]] ssize_t w = ::write(tty, prompt.data(), prompt.size());
  std::optional<std::string> line = readLine(tty, why);
  if (quiet) ::tcsetattr(tty, TCSAFLUSH, &saved);
  w = ::write(tty, "\n", 1);
  ::close(tty);
  return line;
}

// The password's file (--password-file, or systemd's credential): one
// line that only its owner may read, owned by root or by whoever runs
// this. The descriptor, or -1 with the reason told.
int openPasswordFile(const std::string& path, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = path + ": not a regular file";
  } else if (st.st_mode & 077) {
    *why = path + ": others than its owner may read or write it (chmod 600 " + path + ")";
  } else if (st.st_uid != 0 && st.st_uid != ::getuid()) {
    *why = path + ": it belongs to another user";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  int fd = -1;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--password-fd") {
      // Digits only, and a number a descriptor can have: 4294967296 must
      // not wrap round to descriptor 0.
      const std::string number = i + 1 < args.size() ? args[i + 1] : "";
      if (number.empty() || number.size() > 9 ||
          number.find_first_not_of("0123456789") != std::string::npos) {
        std::cerr << "pmwarden-ctl: --password-fd needs a file descriptor number\n"
                     "Try 'pmwarden-ctl --help'.\n";
        return pmw::kCtlUsage;
      }
      fd = std::stoi(number);
      // A descriptor the caller forgot to open, or one open for writing
      // only, is a mistake in the command line: no password could come.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
        std::cerr << "pmwarden-ctl: --password-fd " << fd << ": file descriptor " << fd
                  << (flags < 0 ? " is not open" : " is open for writing only")
                  << "; open it for reading when starting pmwarden-ctl (for example --password-fd " << fd
                  << " " << fd << "<FILE), or give --password-file FILE\n"
                     "Try 'pmwarden-ctl --help'.\n";
        return pmw::kCtlUsage;
      }
    }
  std::string passwordFile;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--password-file") {
      if (i + 1 == args.size() || args[i + 1].empty()) {
        std::cerr << "pmwarden-ctl: --password-file needs a file\nTry 'pmwarden-ctl --help'.\n";
        return pmw::kCtlUsage;
      }
      if (fd >= 0 || !passwordFile.empty()) {
        std::cerr << "pmwarden-ctl: give the password one way: --password-fd or --password-file\n"
                     "Try 'pmwarden-ctl --help'.\n";
        return pmw::kCtlUsage;
      }
      passwordFile = args[i + 1];
    }
  // Under systemd, the credential LoadCredential= put in place.
  if (fd < 0 && passwordFile.empty())
    if (const char* credentials = std::getenv("CREDENTIALS_DIRECTORY"); credentials && *credentials) {
      const std::string candidate = std::string(credentials) + "/password";
      if (::access(candidate.c_str(), F_OK) == 0) passwordFile = candidate;
    }
  if (!passwordFile.empty()) {
    std::string why;
    fd = openPasswordFile(passwordFile, &why);
    if (fd < 0) {
      std::cerr << "pmwarden-ctl: the password file " << pmw::EscapeControlCharacters(why)
                << "; nothing done\n";
      return pmw::kCtlRefused;
    }
  }
  pmw::HostFileSystem files;
  pmw::ProcessEnvironment env;
  const std::string* prompt = nullptr;
  pmw::CompanionIo io{std::cout, std::cerr,
                      [fd, &prompt](std::string* why) {
                        return fd >= 0 ? readLine(fd, why) : readFromTerminal(*prompt, why);
                      },
                      [fd] {
                        if (fd >= 0 && fd != 1 && fd != 2) ::close(fd);
                      },
                      utf8};
  prompt = &io.prompt;
  io.readStandardInput = [](size_t longest, std::string* why) -> std::optional<std::string> {
    std::string text;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n == 0) return text;
      if (n < 0) {
        if (errno == EINTR) continue;
        *why = std::strerror(errno);
        return std::nullopt;
      }
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > longest) {
        *why = "it is longer than " + std::to_string(longest / (1 << 20)) + " MB";
        return std::nullopt;
      }
    }
  };
  return pmw::RunCompanion(args, env, files, io);
}
