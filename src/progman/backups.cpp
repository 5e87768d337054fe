#include "progman/backups.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/file_services.h"
#include "progman/ini_lines.h"

namespace pmw {

std::string BackupFolder(FileSystem& fs, const std::string& windowsDir) {
  return ResolveName(fs, windowsDir, kBackupFolder);
}

namespace {

constexpr size_t kStemLength = 23;  // PROGMAN-20261222-134501

bool allDigits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The number of a copy made in the same second as another: 1 for
// PROGMAN-20261222-134501.INI, n for PROGMAN-20261222-134501-n.INI; 0
// when the name is not one of ours (another file in the folder, or a
// number too long to be one we wrote), which is then left alone.
long backupNumber(const std::string& name) {
  if (name.size() < kStemLength + 4 || !name.starts_with("PROGMAN-") || !name.ends_with(".INI") ||
      !allDigits(name, 8, 8) || name[16] != '-' || !allDigits(name, 17, 6))
    return 0;
  if (name.size() == kStemLength + 4) return 1;
  size_t digits = name.size() - kStemLength - 5;
  if (name[kStemLength] != '-' || digits == 0 || digits > 9 || name[kStemLength + 1] == '0' ||
      !allDigits(name, kStemLength + 1, digits))
    return 0;
  return std::stol(name.substr(kStemLength + 1, digits));
}

bool isBackupName(const std::string& name) { return backupNumber(name) > 0; }

std::string timestamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

std::vector<std::string> ListBackups(FileSystem& fs, const std::string& windowsDir) {
  std::vector<std::string> names, backups;
  if (!fs.listDirectory(BackupFolder(fs, windowsDir), &names, nullptr)) return {};
  for (const std::string& n : names)
    if (isBackupName(n)) backups.push_back(n);
  // The names sort by their time; copies of one second by their number.
  std::sort(backups.begin(), backups.end(), [](const std::string& a, const std::string& b) {
    int stem = a.compare(0, kStemLength, b, 0, kStemLength);
    return stem != 0 ? stem < 0 : backupNumber(a) < backupNumber(b);
  });
  return backups;
}

bool BackupProgmanIni(FileSystem& fs, const std::string& windowsDir, std::string* name,
                      std::string* err) {
  if (name) name->clear();
  const std::string ini = ProgmanIniPath(fs, windowsDir);
  if (!fs.exists(ini)) return true;
  std::string content;
  FileAttributes attributes;
  if (!ReadWholeFile(fs, ini, &content, err) || !fs.getAttributes(ini, &attributes, err))
    return false;

  // The folder is no more open than the Windows directory, and each copy
  // no more readable than the file it keeps.
  const std::string folder = BackupFolder(fs, windowsDir);
  if (!fs.isDirectory(folder)) {
    FileAttributes windows;
    uint32_t mode = fs.getAttributes(windowsDir, &windows, nullptr) ? (windows.mode & 0777) | 0700
                                                                     : 0700;
    if (!fs.makeDirectory(folder, mode, err)) return false;
  }
  RemoveSaveLeftovers(fs, folder);
  // Copies made within one second are numbered after the highest number
  // of that second, so a new copy always sorts last; a name another
  // program takes first is never written over: the next number is tried.
  const std::string stem = "PROGMAN-" + timestamp();
  long number = 0;
  for (const std::string& b : ListBackups(fs, windowsDir))
    if (b.starts_with(stem)) number = std::max(number, backupNumber(b));
  SaveOptions options;
  options.newFileAttributes = attributes;
  options.createOnly = true;
  options.leftoversRemoved = true;
  std::string chosen;
  for (int attempt = 0;; ++attempt) {
    ++number;
    chosen = number == 1 ? stem + ".INI" : stem + "-" + std::to_string(number) + ".INI";
    bool taken = false;
    options.nameTaken = &taken;
    if (SaveFileAtomically(fs, JoinPath(folder, chosen), content, options, err)) break;
    if (!taken || attempt == 1000) return false;
  }
  if (name) *name = chosen;

  // The oldest beyond the newest ten go, never the copy just made (names
  // dated later than now, which someone else put there, sort after it).
  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  std::erase(backups, chosen);
  for (size_t i = 0; i + kBackupsKept < backups.size() + 1; ++i)
    fs.remove(JoinPath(folder, backups[i]), nullptr);
  return true;
}

bool ChooseBackup(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                  std::string* chosen, std::string* err) {
  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  if (name.empty()) {
    if (backups.empty()) {
      if (err) *err = "there is no backup of PROGMAN.INI in " + BackupFolder(fs, windowsDir);
      return false;
    }
    *chosen = backups.back();
    return true;
  }
  if (std::find(backups.begin(), backups.end(), name) == backups.end()) {
    if (err) *err = "there is no backup " + name + " in " + BackupFolder(fs, windowsDir);
    return false;
  }
  *chosen = name;
  return true;
}

bool RestoreProgmanBackupCopy(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                              std::string* restored, std::string* err,
                              const SaveOptions& options) {
  std::string chosen;
  if (!ChooseBackup(fs, windowsDir, name, &chosen, err)) return false;
  std::string content;
  if (!ReadWholeFile(fs, JoinPath(BackupFolder(fs, windowsDir), chosen), &content, err)) return false;
  if (!BackupProgmanIni(fs, windowsDir, nullptr, err)) return false;
  if (!SaveFileAtomically(fs, ProgmanIniPath(fs, windowsDir), content, options, err)) return false;
  if (restored) *restored = chosen;
  return true;
}

}  // namespace pmw
