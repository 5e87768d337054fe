// What OK in the lock editor does to Program Manager's files: the group
// lines rewritten from the two lists, the restriction keys set, and
// PROGMAN.INI saved with the write protection the user chose. The window
// reads its controls into EditorChoices; these routines plan the lines and
// save them, with no window (the change of installation_change.h runs
// them for both programs).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"
#include "progman/progman_settings.h"
#include "progman/write_protection.h"

namespace pmw {

struct EditorChoices {
  GroupItems use;   // "Groups to use", in list order
  GroupItems lock;  // "Groups to lock", in list order
  // One value for each row of kRestrictionKeys, each within the key's
  // range (ValidRestriction): the four boxes 0 or 1, EditLevel the
  // selected option button (0 when none).
  std::array<int, kRestrictionCount> restrictions{};
  bool writeProtect = false;
  // Program Manager's Save Settings on Exit as [Settings] SaveSettings=
  // should have it; nothing to leave it as it is. The editor never sets
  // it (the activation turns it off on its own); a profile does.
  std::optional<bool> saveSettings;
};

// The boxes as the settings have them (the lists left empty).
EditorChoices ChoicesFromSettings(const ProgmanSettings& settings);

// The lines and the settings as OK leaves them, written nowhere: the group
// lines, the Order= line, the restriction keys and WriteProtect, and
// SaveSettings= when the choices name it. Setting SaveSettings= where the
// file has no such line inserts one: the scan's line indexes no longer
// hold for the store afterwards.
void ApplyChoices(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                  const EditorChoices& choices);

// PROGMAN.INI as it is on disk and as OK would save it, with its write
// protection now and after; nothing written.
struct PlannedChange {
  std::vector<std::string> now, after;
  Protection protectionNow = Protection::Off;
  bool protectedAfter = false;
  // "Already so" needs both halves of the protection in place.
  bool changesNothing() const {
    return now == after && protectionNow == (protectedAfter ? Protection::On : Protection::Off);
  }
};
PlannedChange PlanChanges(const IniLineStore& store, const GroupScan& scan,
                          const ProgmanSettings& settings, const EditorChoices& choices,
                          const std::string& windowsDir, FileSystem& fs);

// PlanChanges for a writer that holds the installation's lock since it
// read PROGMAN.INI: the choices are applied to `store` and `settings`
// themselves rather than to a copy, `now` is split from `store.DiskText`,
// and the lines to save are moved from the store into the plan's `after`.
// SavePlanned puts them back and saves them; a plan not to be saved
// leaves the store without its lines.
PlannedChange ApplyAndPlan(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                           const EditorChoices& choices, const std::string& windowsDir,
                           FileSystem& fs);

// What OK would write now, nothing written: a unified diff of PROGMAN.INI
// as it is on disk against the lines OK would save, and a line on the
// write protection. "" for the diff part when nothing would change.
std::string PreviewChanges(const IniLineStore& store, const GroupScan& scan,
                           const ProgmanSettings& settings, const EditorChoices& choices,
                           const std::string& windowsDir, FileSystem& fs,
                           const std::string& afterName = "PROGMAN.INI (after OK)");

// The whole change as one unified diff: PROGMAN.INI's lines, then the
// write protection as a file of one line ("on", "off" or "half"); "" when
// nothing would change.
std::string UnifiedDiffOf(const PlannedChange& change, const std::string& afterName);

// What OK came to: whether PROGMAN.INI was saved (and why not), and
// whether PROGMAN.EXE could not be patched, lifting or setting the
// protection (the windows tell that as "Unable to read PROGMAN.EXE").
struct ApplyResult {
  bool saved = false;
  std::string saveError;
  std::string protectionError;
  bool progmanExeFailed = false;  // protectionError is PROGMAN.EXE's
  bool ok() const { return saved && protectionError.empty(); }
};

// Saves a plan ApplyAndPlan made on `store`: PROGMAN.INI (after keeping
// its backup) under the write protection as planned (SaveUnderProtection).
// A protection PROGMAN.EXE cannot take writes nothing; a failed save
// leaves the file and its protection as they were.
ApplyResult SavePlanned(IniLineStore& store, PlannedChange&& plan, const std::string& windowsDir,
                        FileSystem& fs);

}  // namespace pmw
