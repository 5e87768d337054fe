#include "platform/system_log.h"

#include <syslog.h>

#include "platform/text.h"

namespace pmw {

void HostSystemLog::write(SystemLogKind kind, const std::string& line) {
  const int priority =
      kind == SystemLogKind::RefusedPassword ? (LOG_AUTHPRIV | LOG_WARNING) : (LOG_USER | LOG_NOTICE);
  // The ident is given with every line rather than once by openlog, so
  // that no other part of the process can have set another one.
  ::openlog("pmwarden", LOG_PID, LOG_USER);
  // A title or a path cannot forge a second line of the log.
  ::syslog(priority, "%s", EscapeControlCharacters(line).c_str());
  ::closelog();
}

SystemLog& TheHostSystemLog() {
  static HostSystemLog log;
  return log;
}

}  // namespace pmw
