// What lock, unlock, restrict, protect and apply share: the installation
// brought to the choices wanted, in one save and one change of
// protection, as OK in the editor does; or, for diff, shown and not
// written.
#include "companion/commands.h"
#include "companion/lock_profile.h"
#include "editor/installation_change.h"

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
      c.io.err << "pmwarden-ctl: " << Printable(change.words) << "; nothing written\n";
      return kCtlRefused;
  }
  if (!change.keptStateError.empty()) {
    // A running watch would take the change for drift and undo it.
    c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but the state could not be kept for "
                "pmwarden-ctl watch (a running watch would undo it): "
             << change.keptStateError << "\n";
    return kCtlHalfDone;
  }
  c.io.out << (c.asJson ? report : "PROGMAN.INI written.\n");
  return kCtlDone;
}

}  // namespace pmw
