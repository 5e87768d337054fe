#include "progman/backups.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/file_services.h"
#include "platform/text.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"

namespace pmw {

std::string BackupFolder(FileSystem& fs, const std::string& windowsDir) {
  return ResolveName(fs, windowsDir, kBackupFolder);
}

namespace {

constexpr const char kChangePrefix[] = "PROGMAN-";
constexpr const char kReplacedPrefix[] = "REPLACED-";
constexpr size_t kStampLength = 15;  // 20261222-134501
// The mark of a time in UTC, after the stamp: 20261222-134501Z. Copies
// named before carry their maker's local time, unmarked.
constexpr char kUtcMark = 'Z';

bool allDigits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// A backup's name taken apart: its kind, the second it was made in (in
// UTC, or in local time for a copy named the old way) and its number in
// that second (1 for PROGMAN-20261222-134501Z.INI, n for
// PROGMAN-20261222-134501Z-n.INI). Number 0 when the name is not one of
// ours (another file in the folder, or a number too long to be one we
// wrote), which is then left alone.
struct BackupName {
  BackupKind kind = BackupKind::BeforeChange;
  std::string stamp;
  bool utc = false;
  long number = 0;
};

BackupName parseName(const std::string& name) {
  BackupName parsed;
  size_t prefix = 0;
  if (name.starts_with(kChangePrefix)) {
    prefix = sizeof kChangePrefix - 1;
  } else if (name.starts_with(kReplacedPrefix)) {
    prefix = sizeof kReplacedPrefix - 1;
    parsed.kind = BackupKind::Replaced;
  } else {
    return parsed;
  }
  size_t stem = prefix + kStampLength;
  if (name.size() < stem + 4 || !name.ends_with(".INI") || !allDigits(name, prefix, 8) ||
      name[prefix + 8] != '-' || !allDigits(name, prefix + 9, 6))
    return parsed;
  parsed.stamp = name.substr(prefix, kStampLength);
  parsed.utc = name[stem] == kUtcMark;
  if (parsed.utc && name.size() < ++stem + 4) return parsed;
  if (name.size() == stem + 4) {
    parsed.number = 1;
    return parsed;
  }
  size_t digits = name.size() - stem - 5;
  if (name[stem] != '-' || digits == 0 || digits > 9 || name[stem + 1] == '0' ||
      !allDigits(name, stem + 1, digits))
    return parsed;
  parsed.number = std::stol(name.substr(stem + 1, digits));
  return parsed;
}

bool isBackupName(const std::string& name) { return parseName(name).number > 0; }

std::string nameOf(BackupKind kind, const std::string& stamp, long number) {
  return (kind == BackupKind::Replaced ? kReplacedPrefix : kChangePrefix) + stamp + kUtcMark +
         (number == 1 ? "" : "-" + std::to_string(number)) + ".INI";
}

// The second `at` in UTC: the same for every caller whatever its time
// zone, and never back by an hour when summer time ends.
std::string utcStamp(std::chrono::system_clock::time_point at) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

}  // namespace

std::vector<std::string> ListBackups(FileSystem& fs, const std::string& windowsDir) {
  std::vector<std::string> names, backups;
  if (!fs.listDirectory(BackupFolder(fs, windowsDir), &names, nullptr)) return {};
  for (const std::string& n : names)
    if (isBackupName(n)) backups.push_back(n);
  // The names sort by their time; copies of one second by their number,
  // which both kinds share. Those named in local time were all made
  // before the first named in UTC, and come first: their zone is not
  // known, so they are not compared with the others' time.
  std::sort(backups.begin(), backups.end(), [](const std::string& a, const std::string& b) {
    BackupName x = parseName(a), y = parseName(b);
    if (x.utc != y.utc) return y.utc;
    if (x.stamp != y.stamp) return x.stamp < y.stamp;
    if (x.number != y.number) return x.number < y.number;
    return a < b;
  });
  return backups;
}

BackupKind KindOfBackup(const std::string& name) { return parseName(name).kind; }

std::string TimeOfBackup(const std::string& name) {
  const BackupName parsed = parseName(name);
  const std::string& stamp = parsed.stamp;
  if (stamp.size() != kStampLength) return "";
  if (!parsed.utc)
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
  // Shown in local time, with the zone's name: the hour repeated when
  // summer time ends is told apart.
  std::tm utc{};
  utc.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
  utc.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
  utc.tm_mday = std::stoi(stamp.substr(6, 2));
  utc.tm_hour = std::stoi(stamp.substr(9, 2));
  utc.tm_min = std::stoi(stamp.substr(11, 2));
  utc.tm_sec = std::stoi(stamp.substr(13, 2));
  const std::time_t seconds = timegm(&utc);
  std::tm local{};
  char text[64];
  if (seconds == -1 || !localtime_r(&seconds, &local) ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local) == 0)
    return "";
  return text;
}

bool BackupProgmanIni(FileSystem& fs, const std::string& windowsDir, std::string* name,
                      std::string* err, BackupKind kind, std::chrono::system_clock::time_point now) {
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
  const std::string stamp = utcStamp(now);
  long number = 0;
  for (const std::string& b : ListBackups(fs, windowsDir))
    if (BackupName parsed = parseName(b); parsed.utc && parsed.stamp == stamp)
      number = std::max(number, parsed.number);
  SaveOptions options;
  options.newFileAttributes = attributes;
  options.createOnly = true;
  options.leftoversRemoved = true;
  std::string chosen;
  for (int attempt = 0;; ++attempt) {
    ++number;
    chosen = nameOf(kind, stamp, number);
    bool taken = false;
    options.nameTaken = &taken;
    if (SaveFileAtomically(fs, JoinPath(folder, chosen), content, options, err)) break;
    if (!taken || attempt == 1000) return false;
  }
  if (name) *name = chosen;

  // The oldest of its kind beyond the newest ten go, never the copy just
  // made (names dated later than now, which someone else put there, sort
  // after it).
  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  std::erase_if(backups, [&](const std::string& b) { return b == chosen || KindOfBackup(b) != kind; });
  for (size_t i = 0; i + kBackupsKept < backups.size() + 1; ++i)
    fs.remove(JoinPath(folder, backups[i]), nullptr);
  return true;
}

std::vector<std::string> LinesOfCopy(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    lines.push_back(text.substr(start, at - start));
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> KeysThatDiffer(const std::string& now, const std::string& then) {
  const std::vector<std::string> a = LinesOfCopy(now), b = LinesOfCopy(then);
  auto keyOf = [](std::string line) {
    if (line.starts_with(kLockMarker)) line.erase(0, std::strlen(kLockMarker));
    size_t equals = line.find('=');
    if (equals != std::string::npos) line.erase(equals);
    size_t first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
  };
  // A line that one file holds more often than the other differs.
  std::map<std::string, int> count;
  for (const std::string& line : a) ++count[line];
  for (const std::string& line : b) --count[line];
  std::vector<std::string> keys;
  for (const std::vector<std::string>* lines : {&b, &a})
    for (const std::string& line : *lines)
      if (count[line] != 0) {
        std::string key = keyOf(line);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
      }
  // Files of the same lines in another order, or with other line ends.
  if (keys.empty() && now != then) keys.push_back("the order of the lines or their ends");
  return keys;
}

namespace {

// The folder a path names, as the file system finally reaches it: each
// step through a symbolic link followed, "." and ".." taken where they
// stand. Two paths to one folder come out the same.
std::string folderReached(FileSystem& fs, const std::string& path) {
  std::string reached;
  size_t from = 0;
  while (from <= path.size()) {
    size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    const std::string step = path.substr(from, to - from);
    from = to + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      reached.erase(reached.empty() ? 0 : reached.rfind('/'));
      continue;
    }
    reached = fs.finalTarget(reached + "/" + step);
    while (reached.size() > 1 && reached.ends_with('/')) reached.pop_back();
  }
  return reached.empty() ? "/" : reached;
}

}  // namespace

bool BackupNamed(FileSystem& fs, const std::string& windowsDir, const std::string& currentDirectory,
                 const std::string& given, std::string* name, std::string* err) {
  const std::string folder = BackupFolder(fs, windowsDir);
  const size_t slash = given.rfind('/');
  *name = slash == std::string::npos ? given : given.substr(slash + 1);
  if (slash != std::string::npos) {
    // PMWARDEN.BAK/NAME as restore and backups tell it; else a path to
    // this installation's folder, compared as the files they finally name.
    std::string dir = slash == 0 ? "/" : given.substr(0, slash);
    std::string upper = dir;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper != kBackupFolder) {
      if (!dir.starts_with("/")) dir = JoinPath(currentDirectory, dir);
      if (!fs.isDirectory(dir) || folderReached(fs, dir) != folderReached(fs, folder)) {
        if (err) *err = given + " is not in this installation's backup folder " + folder;
        return false;
      }
    }
  }
  if (name->empty()) {
    if (err) *err = "\"" + given + "\" names no backup: give a name as pmwarden-ctl backups shows it";
    return false;
  }
  // Named in any letter case, as a DOS name is.
  const std::vector<std::string> backups = ListBackups(fs, windowsDir);
  auto found = std::find_if(backups.begin(), backups.end(),
                            [&](const std::string& b) { return EqualsIgnoreCase(b, *name); });
  if (found == backups.end()) {
    if (err) *err = "there is no backup " + *name + " in " + folder;
    return false;
  }
  *name = *found;
  return true;
}

bool MarkRestore(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                 RestoreMark mark, std::string* err) {
  return SaveFileAtomically(fs, JoinPath(BackupFolder(fs, windowsDir), kRestoreRecordName),
                            std::string(mark == RestoreMark::Started ? "Started " : "Done ") + name +
                                "\r\n",
                            {}, err);
}

bool ChooseBackup(FileSystem& fs, const std::string& windowsDir, std::string* chosen,
                  std::string* err, bool* finishing) {
  chosen->clear();
  if (finishing) *finishing = false;
  const std::vector<std::string> backups = ListBackups(fs, windowsDir);
  if (std::none_of(backups.begin(), backups.end(), [](const std::string& b) {
        return KindOfBackup(b) == BackupKind::BeforeChange;
      })) {
    if (err) *err = "there is no backup of PROGMAN.INI in " + BackupFolder(fs, windowsDir);
    return false;
  }
  const std::string folder = BackupFolder(fs, windowsDir);
  std::string now;
  const std::string ini = ProgmanIniPath(fs, windowsDir);
  const bool present = fs.exists(ini);
  if (present && !ReadWholeFile(fs, ini, &now, err)) return false;
  // Where the last restore left off: its copy, when PROGMAN.INI still
  // holds it.
  auto from = backups.rbegin();
  std::string record;
  const std::string recordPath = JoinPath(folder, kRestoreRecordName);
  if (present && fs.exists(recordPath) && ReadWholeFile(fs, recordPath, &record, nullptr)) {
    while (!record.empty() && (record.back() == '\n' || record.back() == '\r')) record.pop_back();
    const bool done = record.starts_with("Done ");
    const std::string last = record.substr(record.find(' ') + 1);
    auto at = std::find(backups.rbegin(), backups.rend(), last);
    std::string then;
    if ((done || record.starts_with("Started ")) && at != backups.rend() &&
        ReadWholeFile(fs, JoinPath(folder, last), &then, nullptr) && then == now) {
      if (!done) {
        *chosen = last;
        if (finishing) *finishing = true;
        return true;
      }
      from = std::next(at);
    }
  }
  for (auto b = from; b != backups.rend(); ++b) {
    if (KindOfBackup(*b) != BackupKind::BeforeChange) continue;
    // A copy that cannot be read (not a file, no rights) is passed over.
    std::string then;
    if (!ReadWholeFile(fs, JoinPath(folder, *b), &then, nullptr)) continue;
    if (!present || then != now) {
      *chosen = *b;
      return true;
    }
  }
  return true;
}

bool RestoreProgmanBackupCopy(FileSystem& fs, const std::string& windowsDir, const std::string& name,
                              bool* unchanged, std::string* err, const SaveOptions& options) {
  if (unchanged) *unchanged = false;
  const std::string folder = BackupFolder(fs, windowsDir);
  const std::string ini = ProgmanIniPath(fs, windowsDir);
  std::string content, now;
  if (!ReadWholeFile(fs, JoinPath(folder, name), &content, err)) return false;
  const bool present = fs.exists(ini);
  if (present && !ReadWholeFile(fs, ini, &now, err)) return false;
  if (present && now == content) {
    if (unchanged) *unchanged = true;
    // Where the next restore without a name goes on from.
    return MarkRestore(fs, windowsDir, name, RestoreMark::Done, err);
  }
  // The file replaced is kept, once: a restore repeated after a kill, or
  // one back to a state a copy still holds, adds no copy.
  bool kept = !present;
  for (const std::string& b : ListBackups(fs, windowsDir)) {
    if (kept) break;
    std::string copy;
    kept = ReadWholeFile(fs, JoinPath(folder, b), &copy, nullptr) && copy == now;
  }
  if (!kept && !BackupProgmanIni(fs, windowsDir, nullptr, err, BackupKind::Replaced)) return false;
  // Recorded first: a restore cut off after it has replaced the file is
  // then told from one finished, and the next completes it rather than
  // going back one more.
  return MarkRestore(fs, windowsDir, name, RestoreMark::Started, err) &&
         SaveFileAtomically(fs, ini, content, options, err) &&
         MarkRestore(fs, windowsDir, name, RestoreMark::Done, err);
}

}  // namespace pmw
