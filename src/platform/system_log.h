// The host's system log, as PMWarden writes to it: one line for each
// change made and each password refused, under the ident "pmwarden". An
// interface, so that tests keep the lines instead of sending them.
#pragma once

#include <string>

namespace pmw {

enum class SystemLogKind {
  // A change of an installation: the user facility, at notice. PMWarden
  // is a program users run, no daemon; the administrator finds the lines
  // with `journalctl -t pmwarden` or in /var/log/syslog.
  Change,
  // A wrong password: the authpriv facility, at warning, where login and
  // sudo failures go, readable by the administrator alone.
  RefusedPassword,
};

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // One line; a failure cannot be seen (syslog(3) tells none).
  virtual void write(SystemLogKind kind, const std::string& line) = 0;
};

// syslog(3) with the ident "pmwarden".
class HostSystemLog : public SystemLog {
 public:
  void write(SystemLogKind kind, const std::string& line) override;
};

// The process's one host log, for the programs' entries.
SystemLog& TheHostSystemLog();

}  // namespace pmw
