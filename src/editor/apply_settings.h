// What OK in the lock editor does to Program Manager's files: the group
// lines rewritten from the two lists, the five restriction keys set, and
// PROGMAN.INI saved with the write protection the user chose. The window
// reads its controls into EditorChoices; this routine does the work and
// needs no window, so tests run it on their own.
#pragma once

#include <string>
#include <vector>

#include "platform/services.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"
#include "progman/progman_settings.h"

namespace pmw {

struct EditorChoices {
  GroupItems use;   // "Groups to use", in list order
  GroupItems lock;  // "Groups to lock", in list order
  bool noRun = false;
  bool noClose = false;
  bool noSaveSettings = false;
  bool noFileMenu = false;
  int editLevel = 0;  // the selected option button, 0 when none
  bool writeProtect = false;
};

// The lines and the settings as OK leaves them, written nowhere: the group
// lines, the Order= line, the five restriction keys and WriteProtect.
void ApplyChoices(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                  const EditorChoices& choices);

// PROGMAN.INI as it is on disk and as OK would save it, with its write
// protection now and after; nothing written.
struct PlannedChange {
  std::vector<std::string> now, after;
  bool protectedNow = false, protectedAfter = false;
  bool changesNothing() const { return now == after && protectedNow == protectedAfter; }
};
PlannedChange PlanChanges(const IniLineStore& store, const GroupScan& scan,
                          const ProgmanSettings& settings, const EditorChoices& choices,
                          const std::string& windowsDir, FileSystem& fs);

// What OK would write now, nothing written: a unified diff of PROGMAN.INI
// as it is on disk against the lines OK would save, and a line on the
// write protection. "" for the diff part when nothing would change.
std::string PreviewChanges(const IniLineStore& store, const GroupScan& scan,
                           const ProgmanSettings& settings, const EditorChoices& choices,
                           const std::string& windowsDir, FileSystem& fs,
                           const std::string& afterName = "PROGMAN.INI (after OK)");

// Rewrites the lines (ApplyChoices), updates `settings`, removes the write protection,
// saves PROGMAN.INI and, when chosen, protects it again. A failed save is
// false with the reason in *err, and the protection is then not set again;
// failures of the protection itself are told by it and do not stop the
// save.
bool ApplySettings(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                   const EditorChoices& choices, const std::string& windowsDir, Services& services,
                   std::string* err);

}  // namespace pmw
