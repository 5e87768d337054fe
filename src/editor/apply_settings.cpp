#include "editor/apply_settings.h"

#include "platform/file_services.h"
#include "progman/group_order.h"
#include "progman/unified_diff.h"
#include "progman/write_protection.h"

namespace pmw {

void ApplyChoices(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                  const EditorChoices& choices) {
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
}

PlannedChange PlanChanges(const IniLineStore& store, const GroupScan& scan,
                          const ProgmanSettings& settings, const EditorChoices& choices,
                          const std::string& windowsDir, FileSystem& fs) {
  IniLineStore planned = store;
  ProgmanSettings plannedSettings = settings;
  ApplyChoices(planned, scan, plannedSettings, choices);
  const std::string path = ProgmanIniPath(fs, windowsDir);
  PlannedChange change;
  std::string text;
  change.now = ReadWholeFile(fs, path, &text, nullptr) ? SplitIniText(text) : store.IniLines;
  change.after = std::move(planned.IniLines);
  FileAttributes attributes;
  change.protectedNow = fs.getAttributes(path, &attributes, nullptr) && attributes.readOnly();
  change.protectedAfter = choices.writeProtect;
  return change;
}

std::string PreviewChanges(const IniLineStore& store, const GroupScan& scan,
                           const ProgmanSettings& settings, const EditorChoices& choices,
                           const std::string& windowsDir, FileSystem& fs,
                           const std::string& afterName) {
  PlannedChange change = PlanChanges(store, scan, settings, choices, windowsDir, fs);
  std::string diff = UnifiedDiff(change.now, change.after, "PROGMAN.INI (now)", afterName);
  const char* protection =
      change.protectedNow == change.protectedAfter
          ? (change.protectedNow ? "stays on" : "stays off")
          : (change.protectedAfter ? "will be turned on" : "will be turned off");
  return (diff.empty() ? "PROGMAN.INI would not change.\n" : diff) +
         "Write protection of PROGMAN.INI: " + protection + ".\n";
}

bool ApplySettings(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                   const EditorChoices& choices, const std::string& windowsDir, Services& services,
                   std::string* err) {
  ApplyChoices(store, scan, settings, choices);

  UnprotectProgmanIni(windowsDir, services);
  if (!SaveProgmanIni(store, windowsDir, services.files, err)) return false;
  store.DiskText = JoinIniLines(store.IniLines);
  if (choices.writeProtect) ProtectProgmanIni(windowsDir, services);
  return true;
}

}  // namespace pmw
