// pmwarden-ctl backup, backups and restore [BACKUP]: dated copies of
// PROGMAN.INI in PMWARDEN.BAK, listed with what each would change, and
// one put back in one step.
#include <algorithm>

#include "companion/commands.h"
#include "platform/file_services.h"
#include "progman/backups.h"
#include "progman/change_record.h"
#include "progman/unified_diff.h"

namespace pmw {

namespace {

// The most keys told on a backup's line, the rest counted; and the most
// characters of one (a line of a damaged file may be a long one).
constexpr size_t kKeysTold = 6;
constexpr size_t kLongestKeyTold = 40;

std::string differences(const CommandContext& c, const std::vector<std::string>& keys) {
  if (keys.empty()) return "the same as PROGMAN.INI now";
  std::string told = "differs in ";
  for (size_t i = 0; i < keys.size() && i < kKeysTold; ++i) {
    const std::string& key = keys[i];
    told += (i ? ", " : "") +
            (key.empty()                       ? std::string("an empty line")
             : key.size() <= kLongestKeyTold ? Shown(c, key)
                                               : Shown(c, key.substr(0, kLongestKeyTold)) + "...");
  }
  if (keys.size() > kKeysTold) told += " and " + std::to_string(keys.size() - kKeysTold) + " more";
  return told;
}

}  // namespace

int RunBackup(CommandContext& c) {
  std::string name, err;
  if (!BackupProgmanIni(c.fs, c.inst.windowsDir, &name, &err)) {
    c.io.err << "pmwarden-ctl: " << Printable(err) << "\n";
    return kCtlRefused;
  }
  c.io.out << "Kept " << kBackupFolder << "/" << name << "\n";
  return kCtlDone;
}

int RunBackups(CommandContext& c) {
  const std::string& windowsDir = c.inst.windowsDir;
  const std::string folder = BackupFolder(c.fs, windowsDir);
  std::vector<std::string> backups = ListBackups(c.fs, windowsDir);
  if (backups.empty()) {
    c.io.out << "No backups of PROGMAN.INI in " << Printable(folder) << "\n";
    return kCtlDone;
  }
  std::string now, err;
  const std::string ini = ProgmanIniPath(c.fs, windowsDir);
  const bool present = c.fs.exists(ini);
  if (present && !ReadWholeFile(c.fs, ini, &now, &err)) {
    c.io.err << "pmwarden-ctl: " << Printable(err) << "\n";
    return kCtlRefused;
  }
  // Newest first, one line each: the name restore takes, the time, why it
  // was kept, and what putting it back would change.
  std::reverse(backups.begin(), backups.end());
  // The times too are of two widths: with the zone, or (copies named in
  // local time) without.
  size_t width = 0, timeWidth = 0;
  for (const std::string& b : backups) {
    width = std::max(width, b.size());
    timeWidth = std::max(timeWidth, Printable(TimeOfBackup(b)).size());
  }
  for (const std::string& b : backups) {
    const std::string time = Printable(TimeOfBackup(b));  // a zone name is the host's text
    std::string then;
    std::string what = !ReadWholeFile(c.fs, JoinPath(folder, b), &then, &err)
                           ? "cannot be read: " + Printable(err)
                       : present ? differences(c, KeysThatDiffer(now, then))
                                 : "puts back the missing PROGMAN.INI";
    c.io.out << b << std::string(width - b.size() + 2, ' ') << time
             << std::string(timeWidth - time.size() + 2, ' ')
             << (KindOfBackup(b) == BackupKind::Replaced ? "replaced by a restore"
                                                         : "kept before a change ")
             << "  " << what << "\n";
  }
  std::string chosen;
  if (ChooseBackup(c.fs, windowsDir, &chosen, &err))
    c.io.out << (chosen.empty() ? "A restore without a name finds none older that would change PROGMAN.INI.\n"
                                : "A restore without a name puts back " + chosen + ".\n");
  return kCtlDone;
}

int RunRestore(CommandContext& c) {
  const Installation& inst = c.inst;
  std::string name, err;
  const bool named = !c.operands.empty();
  bool finishing = false;
  if (named ? !BackupNamed(c.fs, inst.windowsDir, c.env.currentDirectory(), c.operands[0], &name, &err)
            : !ChooseBackup(c.fs, inst.windowsDir, &name, &err, &finishing)) {
    c.io.err << "pmwarden-ctl: " << Printable(err) << "; nothing written"
             << (named ? " (pmwarden-ctl backups lists the backups)\n" : "\n");
    return kCtlRefused;
  }
  // Gone back as far as the copies reach: nothing was put back.
  if (name.empty()) {
    c.io.err << "pmwarden-ctl: no backup older than PROGMAN.INI as it is now would change it; "
                "nothing written (pmwarden-ctl backups lists the backups, and restore BACKUP "
                "puts back any of them)\n";
    return kCtlRefused;
  }
  std::string now, then;
  const std::string ini = ProgmanIniPath(c.fs, inst.windowsDir);
  const bool present = c.fs.exists(ini);
  if ((present && !ReadWholeFile(c.fs, ini, &now, &err)) ||
      !ReadWholeFile(c.fs, JoinPath(BackupFolder(c.fs, inst.windowsDir), name), &then, &err)) {
    c.io.err << "pmwarden-ctl: " << Printable(err) << "; nothing written\n";
    return kCtlRefused;
  }
  if (c.preview) {
    // Every byte is put back, also those Program Manager would not read.
    std::string diff = UnifiedDiff(LinesOfCopy(now), LinesOfCopy(then), "PROGMAN.INI (now)",
                                   "PROGMAN.INI (" + name + ")");
    c.io.out << ShownLines(c, diff);
    return diff.empty() ? kCtlDone : kCtlChanges;
  }
  // A restore cut off once it had replaced the file: this one, asked the
  // same, completes it.
  if (finishing) {
    if (!MarkRestore(c.fs, inst.windowsDir, name, RestoreMark::Done, &err)) {
      c.io.err << "pmwarden-ctl: " << Printable(err) << "\n";
      return kCtlHalfDone;
    }
    c.io.out << "Restored " << kBackupFolder << "/" << name << "\n";
    return kCtlDone;
  }
  if (present && now == then) {
    // Where the next restore without a name goes on from.
    MarkRestore(c.fs, inst.windowsDir, name, RestoreMark::Done, nullptr);
    c.io.out << "PROGMAN.INI is already " << kBackupFolder << "/" << name << "; nothing written\n";
    return kCtlDone;
  }
  const Protection before = ReadProtection(inst.windowsDir, c.fs);
  ProtectedActionResult done =
      SaveUnderProtection(inst.windowsDir, c.fs, inst.choices.writeProtect,
                          [&](const SaveOptions& save, std::string* why) {
                            return RestoreProgmanBackupCopy(c.fs, inst.windowsDir, name, nullptr,
                                                            why, save);
                          });
  if (!done.acted) {
    c.io.err << "pmwarden-ctl: " << Printable(done.actionError) << "; nothing written\n";
    return kCtlRefused;
  }
  std::string unrecorded;
  RecordFileChange(inst.windowsDir, now, before, &inst.scan, "pmwarden-ctl", "restore " + name,
                   done.protectionError.empty() ? "written" : "written, protection not as asked", c.fs,
                   *c.io.systemLog, true, &unrecorded);
  c.io.out << "Restored " << kBackupFolder << "/" << name << "\n";
  TellRecordFailure(c, unrecorded);
  KeepAsItIs(c);
  if (!done.protectionError.empty()) {
    c.io.err << "pmwarden-ctl: but the write protection could not be set again: "
             << Printable(done.protectionError) << "\n";
    return kCtlHalfDone;
  }
  return kCtlDone;
}

}  // namespace pmw
