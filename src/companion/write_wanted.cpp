// What lock, unlock, restrict, protect and apply share: the installation
// brought to the choices wanted, in one save and one change of
// protection, as OK in the editor does; or, for diff, shown and not
// written.
#include <unordered_map>

#include "companion/commands.h"
#include "companion/group_names.h"
#include "companion/lock_profile.h"
#include "companion/permission_advice.h"
#include "editor/installation_change.h"
#include "progman/ini_lines.h"

namespace pmw {

std::optional<KeptChange> KeptByPassword(CommandContext& c) {
  KeptChange keep{{}, SecondsNow(), c.sealKey};
  if (!c.sealKey.empty() || WatchRuns(c.fs, c.inst.windowsDir, nullptr).value_or(true)) return keep;
  c.io.err << "pmwarden-ctl: note: this account may not read the password's record, so it cannot "
              "keep this change for pmwarden-ctl watch: a watch started later takes it for drift\n";
  return std::nullopt;
}

void KeepAsItIs(CommandContext& c) {
  std::optional<KeptChange> keep = KeptByPassword(c);
  if (!keep) return;
  Installation now;
  std::string err;
  if (LoadInstallation(c.fs, c.env, c.inst.windowsDir, &now, &err)) {
    EditorChoices asItIs = now.choices;
    asItIs.saveSettings = now.settings.SaveSettings == 1;
    if (KeepChange(now, asItIs, *keep, c.fs, &err)) return;
  }
  c.io.err << "pmwarden-ctl: note: this change could not be kept for pmwarden-ctl watch ("
           << Printable(err) << "): a running watch takes it for drift\n";
}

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

std::string ChangeReport(const CommandContext& c, bool changed, const InstallationState& after,
                         const std::string& diff) {
  return std::string("{\"changed\": ") + (changed ? "true" : "false") +
         ", \"before\": " + StateJson(c, StateNow(c)) + ", \"after\": " + StateJson(c, after) +
         ", \"diff\": " + JsonString(diff) + ", \"passwordSet\": " + (c.passwordSet ? "true" : "false") +
         "}\n";
}

ChangeWitness WitnessOf(const CommandContext& c, const std::string& command) {
  std::string line = command;
  for (const std::string& operand : c.operands) line += " " + operand;
  return ChangeWitness{c.program, line, *c.io.systemLog};
}

void TellRecordFailure(const CommandContext& c, const std::string& why) {
  if (!why.empty())
    c.io.err << "pmwarden-ctl: the change is made, but it could not be recorded: " << Printable(why)
             << "\n";
}

namespace {

// A line of thousands of titles would bury the rest: the first few, and
// how many more (--json and the record of changes keep them all).
constexpr size_t kTitlesTold = 10;

// The groups of `after` that are not in `before`, by title in quotes (a
// title holds any character, a comma or a semicolon too), a twin title with
// its entry.
std::string movedGroups(const CommandContext& c, const GroupItems& before, const GroupItems& after) {
  std::vector<bool> was(c.inst.scan.GroupEntries.size(), false);
  for (const GroupItem& g : before) was[g.entry] = true;
  std::unordered_map<std::string, int> titled;
  for (const GroupItems* items : {&c.inst.choices.use, &c.inst.choices.lock})
    for (const GroupItem& g : *items) ++titled[UpperCase(g.title)];
  std::string out;
  size_t moved = 0;
  for (const GroupItem& g : after) {
    if (was[g.entry]) continue;
    if (++moved > kTitlesTold) continue;
    out += (out.empty() ? "\"" : ", \"") + Shown(c, g.title) + "\"";
    if (titled[UpperCase(g.title)] > 1) out += " (" + Shown(c, EntryName(c.inst, g)) + ")";
  }
  if (moved > kTitlesTold) out += " and " + std::to_string(moved - kTitlesTold) + " more";
  return out;
}

// What a write changed, in one line for people: the groups locked and
// unlocked, each key with its new value, the write protection and Save
// Settings on Exit; then that Program Manager reads it only at its start.
std::string changeSummary(const CommandContext& c, const InstallationState& before,
                          const InstallationState& after) {
  std::vector<std::string> what;
  if (std::string locked = movedGroups(c, before.locked, after.locked); !locked.empty())
    what.push_back("locked " + locked);
  if (std::string shown = movedGroups(c, before.shown, after.shown); !shown.empty())
    what.push_back("unlocked " + shown);
  std::string keys;
  for (size_t k = 0; k < kRestrictionCount; ++k)
    if (before.restrictions[k] != after.restrictions[k])
      keys += (keys.empty() ? "" : ", ") + std::string(kRestrictionKeys[k].key) + "=" +
              std::to_string(after.restrictions[k]);
  if (!keys.empty()) what.push_back(keys);
  if (before.protection != after.protection)
    what.push_back(after.protection == Protection::On ? "write protection on" : "write protection off");
  if (before.saveSettings != after.saveSettings)
    what.push_back(after.saveSettings ? "Save Settings on Exit on" : "Save Settings on Exit off");
  // Only lines that say the same in other words (group lines in order,
  // keys Program Manager takes as 0 when missing): the state stands.
  if (what.empty()) return "PROGMAN.INI written; its groups, restrictions and protection are as they were.\n";
  std::string out;
  for (const std::string& part : what) out += (out.empty() ? "" : "; ") + part;
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out + "; restart Windows for Program Manager to take it.\n";
}

}  // namespace

int WriteWanted(CommandContext& c, const EditorChoices& wanted, const std::string& command,
                bool byState, const KeptChange* keep, bool* written) {
  Installation& inst = c.inst;
  if (written) *written = false;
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
  const InstallationState before = c.asJson || c.preview || c.check ? InstallationState{} : StateNow(c);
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
    std::string err;
    if (keep && !KeepChange(inst,
                            wanted, *keep, c.fs, &err)) {
      c.io.err << "pmwarden-ctl: PROGMAN.INI is already so, but the state could not be kept for "
                  "pmwarden-ctl watch: "
               << Printable(err) << "\n";
      return kCtlRefused;
    }
    c.io.out << (c.asJson ? report : "PROGMAN.INI is already so; nothing written.\n");
    return kCtlDone;
  }
  inst.settings = applied;
  const ChangeWitness witness = WitnessOf(c, command);
  const ChangeOutcome change =
      SaveChange(inst, std::move(plan), wanted, c.fs, c.env, &witness, keep);
  TellRecordFailure(c, change.recordFailure);
  if (written) *written = change.status != ChangeStatus::NotSaved && change.status != ChangeStatus::ProgmanExeFailed;
  switch (change.status) {
    case ChangeStatus::Written:
    case ChangeStatus::AlreadySo:
      break;
    case ChangeStatus::ProtectionNotSet:
      // PROGMAN.INI holds the rest of the change, but not what was asked
      // of the protection: not done.
      c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but its write protection could not be "
               << (wanted.writeProtect ? "set" : "removed") << ": " << Printable(change.words) << "\n";
      return kCtlHalfDone;
    case ChangeStatus::ReadBackDiffers:
      c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but read again";
      for (size_t i = 0; i < change.differences.size(); ++i)
        c.io.err << (i ? "; " : ": ") << Shown(c, change.differences[i]);
      c.io.err << "\n";
      return kCtlHalfDone;
    default:
      c.io.err << "pmwarden-ctl: " << Printable(change.words);
      // The rights on the folder are what stands in the way, told as such.
      if (IsPermissionDenied(change.words))
        if (const std::string advice = PermissionAdvice(ProgmanIniPath(c.fs, inst.windowsDir), true);
            !advice.empty())
          c.io.err << ": " << advice;
      c.io.err << "; nothing written\n";
      return kCtlRefused;
  }
  if (!change.keptStateError.empty()) {
    // A running watch would take the change for drift and undo it.
    c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but the state could not be kept for "
                "pmwarden-ctl watch (a running watch would undo it): "
             << change.keptStateError << "\n";
    return kCtlHalfDone;
  }
  c.io.out << (c.asJson ? report : changeSummary(c, before, StateAfter(c, wanted)));
  return kCtlDone;
}

}  // namespace pmw
