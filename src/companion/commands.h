// pmwarden-ctl's commands, one function each, on an installation that the
// companion has loaded once (after the password, and with the lock taken
// for the commands that write). Each prints its own results and returns
// the exit code.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "companion/companion.h"
#include "companion/finding.h"
#include "editor/installation.h"
#include "editor/installation_change.h"

namespace pmw {

struct CommandContext {
  CompanionIo& io;
  FileSystem& fs;
  const Environment& env;
  Installation& inst;
  const std::vector<std::string>& operands;
  bool asJson = false;
  bool preview = false;  // "diff COMMAND": show what it would write, write nothing
  bool passwordSet = false;
  // The file whose record keeps the password as earlier versions did (in
  // the clear, to whoever reads it), "" when it is kept as a verifier.
  std::string passwordInClearIn;
  // apply and check --profile: the profile's text and what to call it in
  // messages; apply --check; status --profile.
  std::string profileText;
  std::string profileName;
  bool check = false;
  bool asProfile = false;
  // unlock --for: how long the groups stay shown, in seconds; 0 for good.
  int64_t forSeconds = 0;
  // Password::sealKey of the password in force: "" when this account may
  // not read its record.
  std::string sealKey;
  // log --since: the oldest time shown, as given ("" for all).
  std::string since;
  // Who makes the changes, for their record: "pmwarden-ctl", or "watch".
  std::string program = "pmwarden-ctl";
  // Whether the windows program is installed beside the companion, so
  // that its Password menu can set the password; without it only passwd can.
  bool windowsBeside = true;
};

int RunStatus(CommandContext& c);
int RunCheck(CommandContext& c);
int RunLock(CommandContext& c);
int RunUnlock(CommandContext& c);
int RunRestrict(CommandContext& c);
int RunProtect(CommandContext& c);
int RunBackup(CommandContext& c);
int RunBackups(CommandContext& c);
int RunRestore(CommandContext& c);
int RunSaveSettings(CommandContext& c);
int RunApply(CommandContext& c);
int RunLog(CommandContext& c);
// One KEY=VALUE of restrict: the row of kRestrictionKeys it names (the key
// without regard to case) and its value; false with *why naming the key
// and the values it takes. Checked with the command line, before any
// password is asked.
bool ParseRestriction(const std::string& assignment, size_t* row, int* value, std::string* why);
// log --since's TIME: an ISO 8601 date or date and time (UTC unless it
// says its offset), or a time back from now (30m, 2h, 3d, 1w), as seconds
// since 1970 (when `seconds` is given); false when it is neither.
bool SinceTime(const std::string& text, int64_t* seconds);

// The companion as the witness of a change made by `command` (with the
// command line's operands) for its record.
ChangeWitness WitnessOf(const CommandContext& c, const std::string& command);
// A change made but not recorded: told on standard error; the change and
// the exit code stand.
void TellRecordFailure(const CommandContext& c, const std::string& why);

// What a change made with the password tells a running watch (sealed
// with c.sealKey); nothing, after a note, when this account cannot seal
// it and no watch runs now.
std::optional<KeptChange> KeptByPassword(CommandContext& c);
// After a change made outside the shared save (restore, save-settings),
// holding the lock: PROGMAN.INI as it now is, kept for a running watch as
// what was set with the password.
void KeepAsItIs(CommandContext& c);

// pmwarden-ctl watch PROFILE: runs until SIGTERM or SIGINT (0), keeping
// the installation as the profile has it; 1 when it cannot start (another
// watch runs, the profile is no profile, the folder cannot be watched).
struct WatchSetup {
  CompanionIo& io;
  FileSystem& fs;
  const Environment& env;
  std::string windowsDir;   // as ActAsOwnerOf checked it
  std::string profilePath;  // absolute: read again when it changes
  std::string profileText;
  std::string sealKey;  // of the password given at the start
};
int RunWatch(const WatchSetup& setup);

// Writes the installation as `wanted` has it, or with --json/diff shows
// it: "already so" when nothing would change, the exit code of the result.
// `byState`: nothing is written either when the state is as wanted and
// the write would only reorder group lines or fill in default keys.
// `keep`: what the change tells a running watch (also when nothing is
// written); *written: whether PROGMAN.INI was written.
int WriteWanted(CommandContext& c, const EditorChoices& wanted, const std::string& command,
                bool byState = false, const KeptChange* keep = nullptr, bool* written = nullptr);

// The profile of c.profileText parsed and brought to the choices that
// would make the installation so; false when it cannot be (each error
// told, nothing to write).
bool WantedByContextProfile(CommandContext& c, EditorChoices* wanted);

// The installation's state, as --json reports it: now, and as `wanted`
// would leave it.
struct InstallationState {
  GroupItems shown, locked;  // items of the installation's scan
  std::array<int, kRestrictionCount> restrictions{};
  bool writeProtect = false;                // PROGMAN.INI read-only
  Protection protection = Protection::Off;  // PROGMAN.INI and PROGMAN.EXE together
  bool saveSettings = false;
};
InstallationState StateNow(const CommandContext& c);
InstallationState StateAfter(const CommandContext& c, const EditorChoices& wanted);

// The one JSON object of a state, for status --json and the before and
// after of every changing command:
//   {"windowsDirectory", "groups": [{"title", "entry", "locked"}],
//    "locked": [titles], "shown": [titles], "restrictions": {key: value},
//    "writeProtect": true|false, "protection": "on"|"off"|"half",
//    "saveSettings": true|false}
// `more` ends it with further members (", \"passwordSet\": true").
std::string StateJson(const CommandContext& c, const InstallationState& state, const std::string& more = "");

// --json's answer of a changing command: whether it changed (or, for
// apply --check, would change) the installation, its state before (as
// read) and after, the unified diff, and whether a password is set.
std::string ChangeReport(const CommandContext& c, bool changed, const InstallationState& after,
                         const std::string& diff);

// check --json's answer: {"findings": [{"kind", "group", "key",
// "message"}]}, the group and the key null where a finding names none.
std::string FindingsJson(const std::vector<Finding>& findings);

// Text for a terminal: a title cannot forge a line of the output or drive
// the terminal.
inline std::string Printable(const std::string& bytes) { return EscapeControlCharacters(bytes); }

// Windows-1252 text (a title, a group line, a finding about them) as the
// terminal shows it: in its encoding, control characters escaped.
std::string Shown(const CommandContext& c, const std::string& windows1252);
// Lines of Windows-1252 text (a diff of PROGMAN.INI) as the terminal
// shows them: each as Shown, its tabs kept.
std::string ShownLines(const CommandContext& c, const std::string& windows1252);
// A title as typed on the terminal, in Windows-1252; nothing when it holds
// a character that Windows-1252 lacks.
std::optional<std::string> TypedTitle(const CommandContext& c, const std::string& typed);

// JSON strings, always UTF-8: of Windows-1252 text, and of host bytes.
std::string JsonString(const std::string& windows1252);
std::string JsonHostString(const std::string& bytes);

}  // namespace pmw
