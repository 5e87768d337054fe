// The record of every change made to an installation and of every
// password refused: who (the real user, also when root works with the
// folder owner's rights), through which program, when, with which
// command, and what changed (groups locked and unlocked, restrictions,
// protection and Save Settings, before and after). Each entry goes to the
// system log and, for an installation, to CHANGES.LOG in its PMWARDEN.BAK:
// one JSON object a line, 0600 and its owner's, at most
// kChangeRecordBound bytes (the oldest lines go first), rewritten whole
// through the one safe save routine under the installation's lock. No
// password, nor anything made from one, is ever part of an entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/system_log.h"
#include "progman/groups.h"
#include "progman/progman_settings.h"
#include "progman/write_protection.h"

namespace pmw {

constexpr const char kChangeRecordName[] = "CHANGES.LOG";
constexpr size_t kChangeRecordBound = 256 * 1024;
// A writer that does not hold the installation's lock waits this long
// for it before its entry goes to the system log alone.
constexpr int kChangeRecordLockWaitMilliseconds = 5000;

enum class ChangeEvent {
  Change,
  RefusedPassword,
  // What a watch found and could not mend, or a profile it would not take.
  Refusal,
};

struct ChangeRecordEntry {
  ChangeEvent event = ChangeEvent::Change;
  // When, as UTC ISO 8601 ("2026-12-25T14:47:27Z"); RecordChange fills it
  // in when empty.
  std::string time;
  // Through which program: "pmwarden", "pmwarden-ctl", "watch".
  std::string program;
  // What was asked ("lock Games", "OK", "restore"), as host bytes.
  std::string command;
  // The real user of the process; RecordChange fills them in when uid < 0.
  int64_t uid = -1;
  std::string user;
  // The Windows directory; "" for what belongs to none (passwd), which
  // goes to the system log alone.
  std::string windowsDirectory;
  // Titles (Windows-1252) of the groups the change locked and unlocked.
  std::vector<std::string> locked, unlocked;
  // Each row of kRestrictionKeys as the file held it before and after.
  std::optional<std::array<int, kRestrictionCount>> restrictionsBefore, restrictionsAfter;
  std::optional<Protection> protectionBefore, protectionAfter;
  std::optional<bool> saveSettingsBefore, saveSettingsAfter;
  // How it ended: "written", "written, protection not as asked", ...
  std::string outcome;
};

// A change told by PROGMAN.INI's lines before and after it (and its
// protection): the groups whose lock marker came or went, by the title
// `titles` gives their entry (else their key, "Group3"), and the
// restrictions and Save Settings as the two texts hold them. No group
// file is read.
ChangeRecordEntry DescribeChange(FileSystem& fs, const std::vector<std::string>& linesBefore,
                                 const std::vector<std::string>& linesAfter, const GroupScan* titles,
                                 Protection before, Protection after);

// Records `entry` (time and user filled in when missing): in the system
// log, and in the installation's CHANGES.LOG when it names one, taking the
// installation's lock unless the caller holds it (`lockHeld`). False with
// the reason when the file could not be written; the system log's line
// is sent either way. Nothing the caller did is undone by a failure.
bool RecordChange(const ChangeRecordEntry& entry, FileSystem& fs, SystemLog& log, bool lockHeld,
                  std::string* err);

// A change made outside the shared change path (Save Settings turned
// off, a restore): PROGMAN.INI's text before it, against the file and its
// protection as they are now, recorded as RecordChange does.
bool RecordFileChange(const std::string& windowsDir, const std::string& textBefore,
                      Protection protectionBefore, const GroupScan* titles, const std::string& program,
                      const std::string& command, const std::string& outcome, FileSystem& fs,
                      SystemLog& log, bool lockHeld, std::string* err);

// A password refused by `program` on the way to `command`: recorded as
// RecordChange does (in the installation's record too when `windowsDir`
// is given). Nothing of what was typed is part of it.
bool RecordRefusedPassword(const std::string& program, const std::string& command,
                           const std::string& windowsDir, FileSystem& fs, SystemLog& log,
                           std::string* err);

// The place of the record of an installation.
std::string ChangeRecordPath(FileSystem& fs, const std::string& windowsDir);

// An entry as the file keeps it: one JSON object on one line, without
// its end of line:
//   {"time", "event": "change"|"refused-password"|"refused", "program", "command",
//    "uid", "user", "windowsDirectory", "locked": [titles], "unlocked",
//    "restrictionsBefore": {key: value}, "restrictionsAfter",
//    "protectionBefore": "on"|"off"|"half", "protectionAfter",
//    "saveSettingsBefore": true|false, "saveSettingsAfter", "outcome"}
// the members without a value left out. Text is UTF-8.
std::string ChangeRecordJson(const ChangeRecordEntry& entry);
// One line of the file read back; false for a line that is not an entry.
// Titles come back as Windows-1252 where they can be.
bool ParseChangeRecordJson(const std::string& line, ChangeRecordEntry* entry);

// The entry in one line for people, without the time: who, through what,
// which command, what changed, in UTF-8. The system log's line.
std::string ChangeRecordSummary(const ChangeRecordEntry& entry);

// Seconds since 1970 of an ISO 8601 time as the entries have it, or as a
// reader gives one: "2026-12-25", "2026-12-25T14:47", "...:27", with
// "Z" or an offset "+01:00" (UTC without one). False for anything else.
bool ParseIsoTime(const std::string& text, int64_t* seconds);
// The time of `seconds` as the entries have it.
std::string IsoTime(int64_t seconds);

}  // namespace pmw
