#include "editor/apply_settings.h"

#include "progman/group_order.h"
#include "progman/write_protection.h"

namespace pmw {

bool ApplySettings(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                   const EditorChoices& choices, const std::string& windowsDir, Services& services,
                   std::string* err) {
  WriteGroupLines(store, scan, choices.use, choices.lock);
  WriteOrderLine(store, scan, choices.use, choices.lock);

  struct Row {
    int16_t& field;
    int value;
    const char* key;
  };
  const Row rows[] = {
      {settings.NoRun, choices.noRun ? 1 : 0, "NoRun"},
      {settings.NoClose, choices.noClose ? 1 : 0, "NoClose"},
      {settings.NoSaveSettings, choices.noSaveSettings ? 1 : 0, "NoSaveSettings"},
      {settings.NoFileMenu, choices.noFileMenu ? 1 : 0, "NoFileMenu"},
      {settings.EditLevel, choices.editLevel >= 1 && choices.editLevel <= 4 ? choices.editLevel : 0,
       "EditLevel"},
  };
  for (const Row& row : rows) {
    row.field = static_cast<int16_t>(row.value);
    SetRestrictionLine(store, row.key, row.field);
  }
  settings.WriteProtect = choices.writeProtect ? 1 : 0;

  UnprotectProgmanIni(windowsDir, services);
  if (!SaveProgmanIni(store, windowsDir, services.files, err)) return false;
  if (choices.writeProtect) ProtectProgmanIni(windowsDir, services);
  return true;
}

}  // namespace pmw
