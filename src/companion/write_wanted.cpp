// What lock, unlock, restrict, protect and apply share: the installation
// brought to the choices wanted, in one save and one change of
// protection, as OK in the editor does; or, for diff, shown and not
// written.
#include <set>
#include <tuple>

#include "companion/commands.h"
#include "companion/group_names.h"
#include "companion/lock_profile.h"

namespace pmw {

InstallationState StateAfter(const CommandContext& c, const EditorChoices& wanted) {
  InstallationState after;
  after.shown = wanted.use;
  after.locked = wanted.lock;
  for (size_t k = 0; k < kRestrictionCount; ++k)
    after.restrictions[k] = ValidRestriction(k, wanted.restrictions[k]);
  after.writeProtect = wanted.writeProtect;
  after.protection = wanted.writeProtect ? Protection::On : Protection::Off;
  after.saveSettings = wanted.saveSettings.value_or(c.inst.settings.SaveSettings == 1);
  return after;
}

namespace {

// PROGMAN.INI read again, as the next command will read it, against what
// was asked: each way it differs, none when it is so.
std::vector<std::string> readBackDifferences(const CommandContext& c, const EditorChoices& wanted) {
  Installation again;
  std::string err;
  if (!LoadInstallation(c.fs, c.env, c.inst.windowsDir, &again, &err))
    return {"it cannot be read (" + Printable(err) + ")"};
  std::vector<std::string> differences;
  // Groups by their entries: an unreadable group's title is numbered in
  // the order of the scan, which the change itself reorders.
  auto entries = [](const Installation& inst, const GroupItems& items) {
    std::multiset<std::string> out;
    for (const GroupItem& item : items)
      if (item.entry < inst.scan.GroupEntries.size()) out.insert(inst.scan.GroupEntries[item.entry]);
    return out;
  };
  for (const auto& [asked, now, word] :
       {std::tuple{&wanted.lock, &again.choices.lock, "locked"}, {&wanted.use, &again.choices.use, "shown"}}) {
    std::multiset<std::string> found = entries(again, *now);
    for (const GroupItem& item : *asked) {
      auto at = found.find(c.inst.scan.GroupEntries[item.entry]);
      if (at != found.end()) {
        found.erase(at);
        continue;
      }
      const std::string entry = EntryName(c.inst, item);
      differences.push_back(Shown(c, item.title) + (entry.empty() ? "" : " (" + entry + ")") +
                            " is not " + word);
    }
  }
  for (size_t k = 0; k < kRestrictionCount; ++k) {
    const int asked = ValidRestriction(k, wanted.restrictions[k]);
    if (const int now = again.choices.restrictions[k]; now != asked)
      differences.push_back(std::string(kRestrictionKeys[k].key) + " is " + std::to_string(now) +
                            ", not " + std::to_string(asked));
  }
  if (const Protection now = ReadProtection(c.inst.windowsDir, c.fs);
      now != (wanted.writeProtect ? Protection::On : Protection::Off))
    differences.push_back(std::string("the write protection is ") +
                          (now == Protection::On ? "on" : now == Protection::Half ? "half" : "off") +
                          ", not " + (wanted.writeProtect ? "on" : "off"));
  if (wanted.saveSettings && (again.settings.SaveSettings == 1) != *wanted.saveSettings)
    differences.push_back(std::string("Save Settings on Exit is ") +
                          (*wanted.saveSettings ? "off, not on" : "on, not off"));
  return differences;
}

}  // namespace

std::string ChangeReport(const CommandContext& c, bool changed, const InstallationState& after,
                         const std::string& diff) {
  return std::string("{\"changed\": ") + (changed ? "true" : "false") +
         ", \"before\": " + StateJson(c, StateNow(c)) + ", \"after\": " + StateJson(c, after) +
         ", \"diff\": " + JsonString(diff) + ", \"passwordSet\": " + (c.passwordSet ? "true" : "false") +
         "}\n";
}

int WriteWanted(CommandContext& c, const EditorChoices& wanted, const std::string& command,
                bool byState) {
  Installation& inst = c.inst;
  // A writer holds the lock since it read the file: the bytes it read are
  // the file's.
  const bool locked = !c.preview && !c.check;
  // A writer plans on the store it will save, so the choices are applied
  // once; the settings as read stay for the report and the drift.
  ProgmanSettings applied = inst.settings;
  PlannedChange plan =
      locked ? ApplyAndPlan(inst.store, inst.scan, applied, wanted, inst.windowsDir, c.fs)
             : PlanChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, c.fs);
  bool nothing = plan.changesNothing();
  if (!nothing && byState && DriftFrom(inst, plan.protectionNow, wanted).empty() &&
      WritesNothingOfWeight(plan)) {
    nothing = true;
    plan.after = plan.now;  // and so no diff to show
  }
  // Reported before the write: the state before is the state read.
  const std::string report =
      c.asJson ? ChangeReport(c, !nothing, StateAfter(c, wanted),
                              UnifiedDiffOf(plan, "PROGMAN.INI (after " + command + ")"))
               : "";
  if (c.preview) {
    c.io.out << (c.asJson ? report
                          : ShownLines(c, PreviewChanges(inst.store, inst.scan, inst.settings, wanted,
                                                         inst.windowsDir, c.fs,
                                                         "PROGMAN.INI (after " + command + ")")));
    return nothing ? kCtlDone : kCtlChanges;
  }
  if (c.check) {
    if (c.asJson)
      c.io.out << report;
    else
      c.io.out << (nothing ? "The installation is as the profile has it; nothing would change.\n"
                           : ShownLines(c, UnifiedDiffOf(plan, "PROGMAN.INI (after " + command + ")")));
    return nothing ? kCtlDone : kCtlChanges;
  }
  // Asked for what is already so: nothing to write (a script can run the
  // same profile again and again).
  if (nothing) {
    c.io.out << (c.asJson ? report : "PROGMAN.INI is already so; nothing written.\n");
    return kCtlDone;
  }
  inst.settings = applied;
  ApplyResult result = SavePlanned(inst.store, std::move(plan), inst.windowsDir, c.fs);
  if (!result.saved) {
    c.io.err << "pmwarden-ctl: " << Printable(result.saveError) << "; nothing written\n";
    return kCtlRefused;
  }
  if (!result.protectionError.empty()) {
    // PROGMAN.INI holds the rest of the change, but not what was asked of
    // the protection: not done.
    c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but its write protection could not be "
             << (wanted.writeProtect ? "set" : "removed") << ": " << Printable(result.protectionError)
             << "\n";
    return kCtlHalfDone;
  }
  // Said written only of what the file is found to hold.
  if (const std::vector<std::string> differences = readBackDifferences(c, wanted); !differences.empty()) {
    c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but read again";
    for (size_t i = 0; i < differences.size(); ++i) c.io.err << (i ? "; " : ": ") << differences[i];
    c.io.err << "\n";
    return kCtlHalfDone;
  }
  c.io.out << (c.asJson ? report : "PROGMAN.INI written.\n");
  return kCtlDone;
}

}  // namespace pmw
