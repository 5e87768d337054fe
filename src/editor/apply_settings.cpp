/*
 * Turns a set of choices into the lines of PROGMAN.INI, shows what would change, and saves the
 * result. ApplyChoices edits a store and its settings in memory; PlanChanges runs it on copies and
 * ApplyAndPlan on the caller's own objects, and both return the lines and the protection before
 * and after. The preview and the diff are text made from such a plan. Only SavePlanned writes to
 * disk, and it needs the store whose lines ApplyAndPlan moved out.
 */
#include "editor/apply_settings.h"

#include <iterator>

#include "platform/dos_paths.h"
#include "platform/file_services.h"
#include "platform/profile_string.h"
#include "platform/text.h"
#include "progman/group_order.h"
#include "progman/unified_diff.h"
#include "progman/write_protection.h"

namespace pmw {

void ApplyChoices(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                  const EditorChoices& choices) {
  // Both calls take the scan, so they come before the SaveSettings= step below, which can insert a
  // line and shift the ones the scan points at.
  WriteGroupLines(store, scan, choices.use, choices.lock);
  WriteOrderLine(store, scan, choices.use, choices.lock);

  for (size_t k = 0; k < kRestrictionCount; ++k) {
    // The checked value goes both into the settings and into the line, so the two cannot disagree.
    const int value = ValidRestriction(k, choices.restrictions[k]);
    settings.Restrictions[k] = static_cast<int16_t>(value);
    SetRestrictionLine(store, kRestrictionKeys[k].key, value);
  }
  // No line is set for this here; the protection itself is put on or taken off around the save.
  settings.WriteProtect = choices.writeProtect ? 1 : 0;
  // Set as the profile service sets a key, as "save-settings off" does.
  if (choices.saveSettings && *choices.saveSettings != (settings.SaveSettings == 1)) {
    // Reached only when the choice differs from the settings, where any value but 1 counts as off.
    // With SaveSettings at 0 and a choice of true, true != false, so "1" is set; with a choice of
    // false nothing is touched.
    const char* value = *choices.saveSettings ? "1" : "0";
    // SetProfileString works on the whole text, so the lines are joined for it and split again
    // afterwards.
    store.IniLines = SplitIniText(SetProfileString(JoinIniLines(store.IniLines), "Settings",
                                                   "SaveSettings", value));
    // The uppercase copies run parallel to IniLines, index by index. An inserted line would put
    // them out of step, so they are built anew.
    store.IniLinesUpper.clear();
    for (const std::string& line : store.IniLines) store.IniLinesUpper.push_back(UpperCase(line));
    settings.SaveSettings = *choices.saveSettings ? 1 : 0;
  }
}

EditorChoices ChoicesFromSettings(const ProgmanSettings& s) {
  EditorChoices choices;
  for (size_t k = 0; k < kRestrictionCount; ++k)
    choices.restrictions[k] = ValidRestriction(k, s.Restrictions[k]);
  // saveSettings stays empty, so applying these choices leaves SaveSettings= alone.
  choices.writeProtect = s.WriteProtect == 1;
  return choices;
}

PlannedChange PlanChanges(const IniLineStore& store, const GroupScan& scan,
                          const ProgmanSettings& settings, const EditorChoices& choices,
                          const std::string& windowsDir, FileSystem& fs) {
  // The edit runs on copies, so the caller's store still matches its scan afterwards.
  IniLineStore planned = store;
  ProgmanSettings plannedSettings = settings;
  ApplyChoices(planned, scan, plannedSettings, choices);
  const std::string path = ProgmanIniPath(fs, windowsDir);
  PlannedChange change;
  std::string text;
  // When the file cannot be read, the lines held in the store stand in for it, and the failure is
  // not reported.
  change.now = ReadWholeFile(fs, path, &text, nullptr) ? SplitIniText(text) : store.IniLines;
  change.after = std::move(planned.IniLines);
  change.protectionNow = ReadProtection(windowsDir, fs);
  change.protectedAfter = choices.writeProtect;
  return change;
}

PlannedChange ApplyAndPlan(IniLineStore& store, const GroupScan& scan, ProgmanSettings& settings,
                           const EditorChoices& choices, const std::string& windowsDir,
                           FileSystem& fs) {
  PlannedChange change;
  // Taken from the text as read, not from IniLines, which ApplyChoices is about to edit.
  change.now = SplitIniText(store.DiskText);
  ApplyChoices(store, scan, settings, choices);
  change.after = std::move(store.IniLines);
  // A moved-from vector has no guaranteed content; clearing it makes the store surely empty until
  // SavePlanned.
  store.IniLines.clear();
  change.protectionNow = ReadProtection(windowsDir, fs);
  change.protectedAfter = choices.writeProtect;
  return change;
}

std::string PreviewChanges(const IniLineStore& store, const GroupScan& scan,
                           const ProgmanSettings& settings, const EditorChoices& choices,
                           const std::string& windowsDir, FileSystem& fs,
                           const std::string& afterName) {
  PlannedChange change = PlanChanges(store, scan, settings, choices, windowsDir, fs);
  std::string diff = UnifiedDiff(change.now, change.after, "PROGMAN.INI (now)", afterName);
  const Protection after = change.protectedAfter ? Protection::On : Protection::Off;
  // Half equals neither On nor Off, so a half-set protection is told as a change whichever way the
  // choice goes: with protection chosen it "will be made whole", without it "will be removed
  // whole".
  const char* protection =
      change.protectionNow == after
          ? (change.protectedAfter ? "stays on" : "stays off")
          : change.protectionNow == Protection::Half
                ? (change.protectedAfter ? "is half set and will be made whole"
                                         : "is half set and will be removed whole")
                : (change.protectedAfter ? "will be turned on" : "will be turned off");
  return (diff.empty() ? "PROGMAN.INI would not change.\n" : diff) +
         "Write protection of PROGMAN.INI: " + protection + ".\n";
}

std::string UnifiedDiffOf(const PlannedChange& change, const std::string& afterName) {
  const char* now = change.protectionNow == Protection::On    ? "on"
                    : change.protectionNow == Protection::Half ? "half"
                                                               : "off";
  // The protection is compared as two one-line texts. From "half" to "on" gives a second diff even
  // when the lines of PROGMAN.INI are equal.
  return UnifiedDiff(change.now, change.after, "PROGMAN.INI (now)", afterName) +
         UnifiedDiff({now}, {change.protectedAfter ? "on" : "off"}, "write protection (now)",
                     "write protection (after)");
}

namespace {

// The lines as the choices have them saved, under the protection as
// chosen.
ApplyResult saveApplied(IniLineStore& store, bool writeProtect, const std::string& windowsDir,
                        FileSystem& fs) {
  // The save runs as a callback, so SaveUnderProtection decides whether it happens and with which
  // SaveOptions.
  ProtectedActionResult done = SaveUnderProtection(
      windowsDir, fs, writeProtect, [&](const SaveOptions& save, std::string* err) {
        return SaveProgmanIni(store, windowsDir, fs, err, save);
      });
  // DiskText follows the file only when the save took place, even if setting the protection failed
  // after it. ApplyAndPlan takes its `now` from this text, so it must match what was last read or
  // written.
  if (done.acted) store.DiskText = JoinIniLines(store.IniLines);
  return ApplyResult{done.acted, done.actionError, done.protectionError, done.progmanExeFailed};
}

}  // namespace

ApplyResult SavePlanned(IniLineStore& store, PlannedChange&& plan, const std::string& windowsDir,
                        FileSystem& fs) {
  // The lines return to the store before the save, because SaveProgmanIni writes from it. They
  // stay there after a failed save too, while DiskText keeps the old text.
  store.IniLines = std::move(plan.after);
  return saveApplied(store, plan.protectedAfter, windowsDir, fs);
}

}  // namespace pmw
