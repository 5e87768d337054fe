// pmwarden-ctl log: the record of the installation's changes and refused
// passwords (PMWARDEN.BAK/CHANGES.LOG), oldest first, as lines for people
// or as the JSON lines the file keeps; --since leaves out older entries.
#include <ctime>
#include <sstream>

#include "companion/commands.h"
#include "platform/file_services.h"
#include "progman/change_record.h"

namespace pmw {

// Takes an ISO time or a span back from now: "90m" gives the present time less 90 * 60 = 5400
// seconds. With a null seconds it only checks the text, and on false *seconds is left as it was.
bool SinceTime(const std::string& text, int64_t* seconds) {
  int64_t at = 0;
  if (ParseIsoTime(text, &at)) {
    if (seconds) *seconds = at;
    return true;
  }
  // A time back from now: a number and its unit.
  if (text.size() < 2 || text.size() > 8) return false;
  // The length test above leaves one to seven digits, so stoll has a number to read and even
  // 9999999 weeks, about 6 * 10^12 seconds, fits in 64 bits.
  const std::string number = text.substr(0, text.size() - 1);
  if (number.find_first_not_of("0123456789") != std::string::npos) return false;
  int64_t unit = 0;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    case 'w': unit = 7 * 86400; break;
    default: return false;
  }
  if (seconds) *seconds = static_cast<int64_t>(std::time(nullptr)) - std::stoll(number) * unit;
  return true;
}

int RunLog(CommandContext& c) {
  int64_t since = 0;
  const bool filtered = !c.since.empty();
  if (filtered && !SinceTime(c.since, &since)) {
    c.io.err << "pmwarden-ctl: --since cannot take " << Printable(c.since) << "\n";
    return kCtlUsage;
  }
  const std::string path = ChangeRecordPath(c.fs, c.inst.windowsDir);
  if (!c.fs.exists(path)) {
    // With --json nothing is printed, so a script gets no sentence among its JSON lines.
    if (!c.asJson) c.io.out << "No change is recorded in " << Printable(path) << " yet.\n";
    return kCtlDone;
  }
  std::string text, err;
  if (!ReadWholeFile(c.fs, path, &text, &err)) {
    c.io.err << "pmwarden-ctl: cannot read " << Printable(path) << ": " << Printable(err)
             << " (the record is its owner's alone)\n";
    return kCtlRefused;
  }
  std::istringstream lines(text);
  std::string line;
  size_t unreadable = 0;
  while (std::getline(lines, line)) {
    ChangeRecordEntry entry;
    int64_t at = 0;
    // The time is parsed even without --since, so a line with a bad time counts as unreadable
    // either way.
    if (!ParseChangeRecordJson(line, &entry) || !ParseIsoTime(entry.time, &at)) {
      ++unreadable;
      continue;
    }
    // An entry made exactly at since is kept.
    if (filtered && at < since) continue;
    if (c.asJson)
      c.io.out << line << "\n";
    else
      c.io.out << Printable(entry.time) << " " << ChangeRecordSummary(entry) << "\n";
  }
  // Goes to err and leaves the exit code at done, so bad lines spoil neither the output nor the
  // result.
  if (unreadable)
    c.io.err << "pmwarden-ctl: " << unreadable << " line" << (unreadable == 1 ? "" : "s") << " of "
             << Printable(path) << (unreadable == 1 ? " is" : " are") << " no entry; left out\n";
  return kCtlDone;
}

}  // namespace pmw
