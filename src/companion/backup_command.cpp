// pmwarden-ctl backup and restore [BACKUP]: dated copies of PROGMAN.INI in
// PMWARDEN.BAK, and one put back in one step.
#include "companion/commands.h"
#include "platform/file_services.h"
#include "progman/backups.h"
#include "progman/unified_diff.h"

namespace pmw {

int RunBackup(CommandContext& c) {
  std::string name, err;
  if (!BackupProgmanIni(c.fs, c.inst.windowsDir, &name, &err)) {
    c.io.err << "pmwarden-ctl: " << Printable(err) << "\n";
    return kCtlRefused;
  }
  c.io.out << "Kept " << kBackupFolder << "/" << name << "\n";
  return kCtlDone;
}

int RunRestore(CommandContext& c) {
  const Installation& inst = c.inst;
  std::string name, err;
  if (!ChooseBackup(c.fs, inst.windowsDir, c.operands.empty() ? "" : c.operands[0], &name, &err)) {
    c.io.err << "pmwarden-ctl: " << Printable(err) << "\n";
    return kCtlRefused;
  }
  if (c.preview) {
    std::string now, then;
    ReadWholeFile(c.fs, ProgmanIniPath(c.fs, inst.windowsDir), &now, nullptr);
    ReadWholeFile(c.fs, JoinPath(BackupFolder(c.fs, inst.windowsDir), name), &then, nullptr);
    std::string diff = UnifiedDiff(SplitIniText(now), SplitIniText(then), "PROGMAN.INI (now)",
                                   "PROGMAN.INI (" + name + ")");
    c.io.out << diff;
    return diff.empty() ? kCtlDone : kCtlChanges;
  }
  std::string restored;
  ProtectedActionResult done =
      SaveUnderProtection(inst.windowsDir, c.fs, inst.choices.writeProtect,
                          [&](const SaveOptions& save, std::string* why) {
                            return RestoreProgmanBackupCopy(c.fs, inst.windowsDir, name, &restored,
                                                            why, save);
                          });
  if (!done.acted) {
    c.io.err << "pmwarden-ctl: " << Printable(done.actionError) << "; nothing written\n";
    return kCtlRefused;
  }
  c.io.out << "Restored " << kBackupFolder << "/" << restored << "\n";
  if (!done.protectionError.empty()) {
    c.io.err << "pmwarden-ctl: but the write protection could not be set again: "
             << Printable(done.protectionError) << "\n";
    return kCtlHalfDone;
  }
  return kCtlDone;
}

}  // namespace pmw
