// Dated copies of PROGMAN.INI in the folder PMWARDEN.BAK of the Windows
// directory: one kept before every save of it (the newest kBackupsKept of
// them), and one of the file each restore replaced (as many again, apart,
// so that restores never push out the copies of real changes); the
// choice of the copy a restore puts back, and the restore, in one step.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_system.h"

namespace pmw {

constexpr const char kBackupFolder[] = "PMWARDEN.BAK";
constexpr size_t kBackupsKept = 10;

// Why a copy was made. Each kind keeps its newest kBackupsKept. The time
// in the name is UTC, so that their order is the same for every caller
// and through the end of summer time; copies named before in local time,
// without the Z, are still listed and put back (before every copy named
// in UTC, which were all made later).
enum class BackupKind {
  BeforeChange,  // PROGMAN-<yyyymmdd-hhmmss>Z[-n].INI: before a save, or by `backup`
  Replaced,      // REPLACED-<yyyymmdd-hhmmss>Z[-n].INI: the file a restore replaced
};

// The folder of the backups of a Windows directory.
std::string BackupFolder(FileSystem& fs, const std::string& windowsDir);

// Copies the current PROGMAN.INI, when there is one, to a new copy of
// that kind and removes the oldest copies of the kind beyond kBackupsKept.
// The name of the copy, "" when there was no file; false with the reason
// when the copy could not be made. `now` dates the copy (a test's clock).
bool BackupProgmanIni(FileSystem& fs, const std::string& windowsDir, std::string* name,
                      std::string* err, BackupKind kind = BackupKind::BeforeChange,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The backups' names, of both kinds, oldest first.
std::vector<std::string> ListBackups(FileSystem& fs, const std::string& windowsDir);

// Of a name ListBackups gave: its kind, and its time as "yyyy-mm-dd
// hh:mm:ss": in local time with the zone's name ("2026-10-25 02:10:00
// CET") for a name in UTC, as it stands for one named in local time.
BackupKind KindOfBackup(const std::string& name);
std::string TimeOfBackup(const std::string& name);

// The lines of a copy, each as its bytes: unlike Program Manager's reading,
// nothing after a NUL byte or a Ctrl-Z is left out, nor the end of a line
// over 255 characters, since a restore puts back every byte.
std::vector<std::string> LinesOfCopy(const std::string& text);

// What a backup's restore would change, in one line's worth: the keys of
// the lines that differ between `now` and `then` (the text before "=",
// a lock marker left out; a line without "=" as it is), each once, in
// the order of the files. Empty when the two are the same.
std::vector<std::string> KeysThatDiffer(const std::string& now, const std::string& then);

// The backup that `given` names: a name as ListBackups gives it, or a
// path to one in this installation's PMWARDEN.BAK (PMWARDEN.BAK/NAME as
// restore tells it, or any path to that folder, relative ones from
// `currentDirectory`). False with the reason when it names none.
bool BackupNamed(FileSystem& fs, const std::string& windowsDir, const std::string& currentDirectory,
                 const std::string& given, std::string* name, std::string* err);

// What the last restore put back, kept in PMWARDEN.BAK: "Started NAME"
// before it replaces PROGMAN.INI, "Done NAME" once it has.
constexpr const char kRestoreRecordName[] = "RESTORED.TXT";
enum class RestoreMark { Started, Done };
bool MarkRestore(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                 RestoreMark mark, std::string* err);

// The backup a restore without a name puts back: of the copies made
// before a change, the newest that differs from PROGMAN.INI now. Where
// PROGMAN.INI is still what the last restore put back, it goes on back
// from that copy instead, so that a second restore goes further rather
// than undoing the first; and where that restore was cut off after it
// replaced the file (its record still "Started"), it is that copy again,
// which the caller finds in place. A copy of the file as it is (a backup
// just made) is never put back as if it changed something, and the copy
// of a restore's replaced file only by its name. True with "" when none
// is left that would change the file; false with the reason when there
// is no copy of a change at all. *finishing tells the cut-off case.
bool ChooseBackup(FileSystem& fs, const std::string& windowsDir, std::string* chosen,
                  std::string* err, bool* finishing = nullptr);

// Puts the backup `name` back as PROGMAN.INI in one step, whatever the
// file holds now (a damaged file too). The current file is first kept as
// a Replaced copy unless a backup already holds it byte for byte, and
// stays until the copy has taken its place. *unchanged is set, and
// nothing written, when PROGMAN.INI is that backup already. `options`
// are those SaveUnderProtection gives.
bool RestoreProgmanBackupCopy(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                              bool* unchanged, std::string* err, const SaveOptions& options = {});

}  // namespace pmw
