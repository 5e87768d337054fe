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

bool isBackupName(const std::string& name) {
  // PROGMAN-20261222-134501.INI, or with -n before .INI
  return name.size() >= 27 && name.starts_with("PROGMAN-") && name.ends_with(".INI") &&
         name.find_first_not_of("0123456789-", 8) == name.size() - 4;
}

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
    if (a.size() != b.size() && a.compare(0, 23, b, 0, 23) == 0) return a.size() < b.size();
    return a < b;
  });
  return backups;
}

bool BackupProgmanIni(FileSystem& fs, const std::string& windowsDir, std::string* name,
                      std::string* err) {
  if (name) name->clear();
  const std::string ini = ProgmanIniPath(fs, windowsDir);
  if (!fs.exists(ini)) return true;
  std::string content;
  if (!ReadWholeFile(fs, ini, &content, err)) return false;

  const std::string folder = BackupFolder(fs, windowsDir);
  if (!fs.isDirectory(folder) && !fs.makeDirectory(folder, err)) return false;
  // Copies made within one second are numbered after the highest number
  // of that second, so a new copy always sorts last.
  const std::string stem = "PROGMAN-" + timestamp();
  long highest = 0;
  for (const std::string& b : ListBackups(fs, windowsDir)) {
    if (!b.starts_with(stem)) continue;
    std::string number = b.substr(stem.size(), b.size() - stem.size() - 4);
    highest = std::max(highest, number.empty() ? 1L : std::stol(number.substr(1)));
  }
  std::string chosen = highest == 0 ? stem + ".INI" : stem + "-" + std::to_string(highest + 1) + ".INI";
  if (!SaveFileAtomically(fs, JoinPath(folder, chosen), content, {}, err)) return false;
  if (name) *name = chosen;

  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  for (size_t i = 0; i + kBackupsKept < backups.size(); ++i)
    fs.remove(JoinPath(folder, backups[i]), nullptr);
  return true;
}

bool RestoreProgmanBackupCopy(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                              std::string* restored, std::string* err) {
  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  std::string chosen = name;
  if (chosen.empty()) {
    if (backups.empty()) {
      if (err) *err = "There is no backup of PROGMAN.INI in " + BackupFolder(fs, windowsDir);
      return false;
    }
    chosen = backups.back();
  } else if (std::find(backups.begin(), backups.end(), chosen) == backups.end()) {
    if (err) *err = "There is no backup " + chosen + " in " + BackupFolder(fs, windowsDir);
    return false;
  }
  std::string content;
  if (!ReadWholeFile(fs, JoinPath(BackupFolder(fs, windowsDir), chosen), &content, err)) return false;
  if (!BackupProgmanIni(fs, windowsDir, nullptr, err)) return false;
  if (!SaveFileAtomically(fs, ProgmanIniPath(fs, windowsDir), content, {}, err)) return false;
  if (restored) *restored = chosen;
  return true;
}

}  // namespace pmw
