/*
 * Maps drive letters to host folders and turns DOS paths into host paths. FromEnvironment fills
 * the map from the first source that applies and never mixes two of them. hostPath then works in
 * three steps: it picks a starting folder, reduces the path to a list of names, and looks each
 * name up below the previous result. For a path without a drive it asks driveHolding which drive
 * the Windows directory stands on.
 */
#include "platform/dos_paths.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_services.h"
#include "platform/host_paths.h"
#include "platform/windows_directory.h"

namespace pmw {

namespace {

int driveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// The components of `path` below `folder`, when `path` lies inside it.
std::vector<std::string> componentsBelow(const std::string& folder, const std::string& path) {
  // Cuts by length alone, so `path` must begin with `folder`, and `folder` must not end in a slash
  // unless it is "/": "/srv/c" and "/srv/c/WINDOWS" give {"WINDOWS"}.
  std::vector<std::string> parts;
  std::string rest = path.substr(folder.size());
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

bool inside(const std::string& folder, const std::string& path) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // The character after the prefix must be a slash, or "/srv/c" would seem to hold "/srv/cd".
  return path.compare(0, f.size(), f) == 0 &&
         (path.size() == f.size() || path[f.size()] == '/' || f == "/");
}

// The path with links and "." and ".." resolved, as far as it exists; the
// path itself when that fails. A Wine drive is a link to its folder.
std::string canonical(const std::string& path) {
  std::error_code ec;
  std::string c = std::filesystem::weakly_canonical(path, ec).string();
  return ec || c.empty() ? path : c;
}

}  // namespace

// Both sides are compared with links resolved, but the folder is returned as it was mapped. With
// drives at "/srv" and "/srv/c", "/srv/c/WINDOWS" belongs to the longer one; of two equal roots
// the lower letter wins.
std::optional<std::string> DriveMap::driveHolding(const std::string& hostPath) const {
  std::optional<std::string> best;
  size_t bestLength = 0;
  std::string path = canonical(hostPath);
  for (const std::optional<std::string>& folder : drives_) {
    if (!folder) continue;
    std::string root = canonical(*folder);
    if (inside(root, path) && (!best || root.size() > bestLength)) {
      best = *folder;
      bestLength = root.size();
    }
  }
  return best;
}

void DriveMap::map(char letter, const std::string& hostFolder) {
  int i = driveIndex(letter);
  if (i >= 0) drives_[static_cast<size_t>(i)] = hostFolder;
}

std::optional<std::string> DriveMap::folderOf(char letter) const {
  int i = driveIndex(letter);
  if (i < 0) return std::nullopt;
  return drives_[static_cast<size_t>(i)];
}

DriveMap DriveMap::FromEnvironment(const Environment& env, FileSystem& fs,
                                   const std::string& windowsDir) {
  DriveMap drives;
  // An explicit WINDIR outside any named prefix is not inside ~/.wine; a
  // folder chosen in the windows is seen through the prefix it lies in,
  // if any, not through whichever ~/.wine the account has.
  std::string prefix = DrivesPrefix(env, fs, windowsDir);
  // A prefix settles the matter even when none of its letters is a folder: the list is not
  // consulted then.
  if (!prefix.empty()) {
    std::string devices = JoinPath(prefix, "dosdevices");
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      std::string link = JoinPath(devices, std::string(1, letter) + ":");
      if (fs.isDirectory(link)) drives.map(letter, link);
    }
    return drives;
  }
  if (auto list = env.variable("PMWARDEN_DRIVES"); list && !list->empty()) {
    size_t start = 0;
    while (start <= list->size()) {
      size_t end = list->find(';', start);
      std::string entry = list->substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Entries without a letter, "=" and at least one more character are skipped; a letter given
      // twice keeps its last folder.
      if (entry.size() > 2 && entry[1] == '=' && driveIndex(entry[0]) >= 0)
        drives.map(entry[0], entry.substr(2));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return drives;
  }
  drives.map('C', ParentFolder(windowsDir));
  return drives;
}

std::optional<std::string> DriveMap::hostPath(FileSystem& fs, const std::string& dosPath,
                                              const std::string& windowsDir) const {
  // This resolver and its cached listings last for one call; a caller with many paths can share
  // one through the other overload.
  NameResolver names(fs);
  return hostPath(names, dosPath, windowsDir);
}

std::optional<std::string> DriveMap::hostPath(NameResolver& names, const std::string& dosPath,
                                              const std::string& windowsDir, bool resolveLast) const {
  std::string rest = dosPath;
  std::string base;
  if (rest.size() >= 2 && rest[1] == ':' && driveIndex(rest[0]) >= 0) {
    auto folder = folderOf(rest[0]);
    if (!folder) return std::nullopt;
    base = *folder;
    // What follows the colon starts at the drive's root with or without a backslash, so "C:GAMES"
    // and "C:\GAMES" give the same file.
    rest = rest.substr(2);
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    auto folder = folderOf('C');
    if (!folder) return std::nullopt;
    base = *folder;
  }

  std::vector<std::string> parts;
  if (base.empty()) {
    // Relative to the Windows directory, which stands on a drive: ".."
    // climbs from it as far as that drive's root, never above.
    base = windowsDir;
    // With C: at "/srv/c" and the Windows directory "/srv/c/WINDOWS", parts starts as {"WINDOWS"},
    // so "..\GAMES" drops it and ends at "/srv/c/GAMES". When no drive holds the directory, parts
    // stays empty and ".." cannot leave it.
    if (auto drive = driveHolding(windowsDir)) {
      base = *drive;
      std::string root = canonical(*drive);
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      parts = componentsBelow(root, canonical(windowsDir));
    }
  }

  std::string part;
  // Runs one step past the end, so that the last name is stored like those before a separator.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += rest[i];
    }
  }
  // Names are looked up only now, after ".." has been taken out, and in order, since each lookup
  // needs the real spelling of the folder above it.
  std::string path = base;
  for (size_t i = 0; i < parts.size(); ++i)
    path = resolveLast || i + 1 < parts.size() ? names.resolve(path, parts[i]) : JoinPath(path, parts[i]);
  return path;
}

}  // namespace pmw
