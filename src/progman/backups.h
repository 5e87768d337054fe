// Dated copies of PROGMAN.INI, kept before every save of it in the folder
// PMWARDEN.BAK of the Windows directory, the newest kBackupsKept of them;
// and the restore of one, in one step.
#pragma once

#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_system.h"

namespace pmw {

constexpr const char kBackupFolder[] = "PMWARDEN.BAK";
constexpr size_t kBackupsKept = 10;

// The folder of the backups of a Windows directory.
std::string BackupFolder(FileSystem& fs, const std::string& windowsDir);

// Copies the current PROGMAN.INI, when there is one, to
// PMWARDEN.BAK/PROGMAN-<yyyymmdd-hhmmss>[-n].INI and removes the oldest
// copies beyond kBackupsKept. The name of the copy, "" when there was no
// file; false with the reason when the copy could not be made.
bool BackupProgmanIni(FileSystem& fs, const std::string& windowsDir, std::string* name,
                      std::string* err);

// The backups' names, oldest first.
std::vector<std::string> ListBackups(FileSystem& fs, const std::string& windowsDir);

// The backup a restore of `name` puts back: `name` itself when it is one,
// the newest for "". False with the reason when there is none such.
bool ChooseBackup(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                  std::string* chosen, std::string* err);

// Puts a backup back as PROGMAN.INI in one step (the current file is
// backed up first, and stays until the copy has taken its place). `name`
// "" means the newest. *restored gets the name put back. `options` are
// those SaveUnderProtection gives.
bool RestoreProgmanBackupCopy(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                              std::string* restored, std::string* err,
                              const SaveOptions& options = {});

}  // namespace pmw
