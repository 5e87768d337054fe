/*
 * Settles which host folder serves as the Windows directory and which Wine prefix, if any, its DOS
 * drives are seen through. FindWindowsDirectory takes the first source that is set and turns it
 * into a normalized path without testing that the folder exists, while WindowsDirectoryIn does
 * test a folder the user picks. NameWindowsDirectory describes a directory already found, relying
 * on DrivesPrefix, which reads the variables again. No state is kept between calls, so a changed
 * environment or file system shows in the next answer.
 */
#include "platform/windows_directory.h"

#include <filesystem>

#include "platform/dos_paths.h"
#include "platform/file_services.h"
#include "platform/host_paths.h"

namespace pmw {

namespace {
// The size test keeps the root: "/" stays "/", "/c//" becomes "/c", and an empty path stays empty.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

std::string WinePrefix(const Environment& env, FileSystem& fs) {
  if (auto prefix = env.variable("WINEPREFIX"); prefix && !prefix->empty())
    return withoutTrailingSlashes(*prefix);
  if (auto home = env.variable("HOME"); home && !home->empty()) {
    std::string wine = JoinPath(*home, ".wine");
    // ~/.wine counts only when it is a folder, whereas a named prefix is returned above unchecked.
    if (fs.isDirectory(wine)) return wine;
  }
  return "";
}

namespace {

// Absolute and normal, once: "." and ".." taken out by their names (links
// are left as they are), relative paths from the current folder. Every
// path PMWarden forms from it, the C: of a DOS path among them, is then
// the one the user meant.
std::string absoluteAndNormal(const std::string& path, const Environment& env) {
  std::string whole = path;
  if (!whole.starts_with("/")) {
    const std::string current = env.currentDirectory();
    if (!current.starts_with("/")) return withoutTrailingSlashes(path);  // no name to start from
    whole = JoinPath(current, path);
  }
  std::string normal = std::filesystem::path(whole).lexically_normal().string();
  // Normalizing can leave a slash at the end: "/home/u/x/.." becomes "/home/u/", so the slashes
  // are stripped last.
  return withoutTrailingSlashes(normal);
}

}  // namespace

std::string GetWindowsDirectory(const Environment& env, FileSystem& fs) {
  return FindWindowsDirectory(env, fs, "").path;
}

FoundWindowsDirectory FindWindowsDirectory(const Environment& env, FileSystem& fs,
                                           const std::string& remembered) {
  using Source = WindowsDirectorySource;
  if (auto windir = env.variable("WINDIR"); windir && !windir->empty())
    return {absoluteAndNormal(*windir, env), Source::Windir};
  auto inPrefix = [&](const std::string& prefix) {
    std::string driveC = ResolveName(fs, absoluteAndNormal(prefix, env), "drive_c");
    return ResolveName(fs, driveC, "windows");
  };
  if (auto named = env.variable("WINEPREFIX"); named && !named->empty())
    return {inPrefix(WinePrefix(env, fs)), Source::WinePrefixNamed};
  if (!remembered.empty()) return {absoluteAndNormal(remembered, env), Source::Remembered};
  // WINEPREFIX is unset or empty by now, so this can only give ~/.wine or "".
  std::string prefix = WinePrefix(env, fs);
  if (!prefix.empty()) return {inPrefix(prefix), Source::HomeWine};
  return {absoluteAndNormal(env.currentDirectory(), env), Source::CurrentFolder};
}

bool WindowsDirectoryIn(FileSystem& fs, const std::string& folder, std::string* windowsDir,
                        std::string* refusal) {
  const std::string chosen = withoutTrailingSlashes(folder);
  auto holdsProgmanIni = [&fs](const std::string& dir) {
    std::string ini = ResolveName(fs, dir, "PROGMAN.INI");
    // A folder that happens to be called PROGMAN.INI does not count.
    return fs.exists(ini) && !fs.isDirectory(ini);
  };
  if (!fs.isDirectory(chosen)) {
    if (refusal) *refusal = chosen + " is not a folder.";
    return false;
  }
  if (holdsProgmanIni(chosen)) {
    *windowsDir = chosen;
    return true;
  }
  std::string inPrefix = ResolveName(fs, ResolveName(fs, chosen, "drive_c"), "windows");
  if (fs.isDirectory(inPrefix) && holdsProgmanIni(inPrefix)) {
    *windowsDir = inPrefix;
    return true;
  }
  // *windowsDir is left as it was on refusal, and a null refusal just drops the words.
  if (refusal)
    *refusal = fs.isDirectory(inPrefix)
                   ? chosen + " is a Wine prefix, but its drive_c/windows holds no PROGMAN.INI: "
                              "Windows 3.x is not installed there."
                   : chosen + " holds no PROGMAN.INI, and it is no Wine prefix with one in "
                              "drive_c/windows.";
  return false;
}

WindowsDirectoryNames NameWindowsDirectory(const Environment& env, FileSystem& fs,
                                           const std::string& windowsDir) {
  WindowsDirectoryNames names;
  names.directory = withoutTrailingSlashes(windowsDir);
  std::string prefix = DrivesPrefix(env, fs, names.directory);
  names.winePrefix = !prefix.empty();
  if (names.winePrefix) {
    names.kind = "Wine prefix " + prefix;
  } else {
    auto driveC = DriveMap::FromEnvironment(env, fs, names.directory).folderOf('C');
    names.kind = "DOS drive folder; C: is " +
                 (driveC ? withoutTrailingSlashes(*driveC) : std::string("not mapped"));
  }
  return names;
}

std::string DrivesPrefix(const Environment& env, FileSystem& fs, const std::string& windowsDir) {
  auto windir = env.variable("WINDIR");
  auto named = env.variable("WINEPREFIX");
  // The order is the reverse of FindWindowsDirectory's: with both variables set, the directory
  // comes from WINDIR but the drives from WINEPREFIX. WINDIR alone gives "" even if its folder
  // lies inside a prefix.
  if (named && !named->empty()) return WinePrefix(env, fs);
  if (windir && !windir->empty()) return "";
  return WinePrefixOf(fs, withoutTrailingSlashes(windowsDir));
}

std::string WinePrefixOf(FileSystem& fs, const std::string& windowsDir) {
  // Two folders up; a bare name has no folder above it here.
  auto up = [](const std::string& path) {
    std::string parent = path.empty() ? "." : ParentFolder(path);
    return parent == "." ? std::string() : parent;
  };
  // "/p/drive_c/windows" gives "/p/drive_c", then "/p". The two names passed over are not
  // compared; only "dosdevices" in the result decides.
  std::string prefix = up(up(windowsDir));
  if (prefix.empty()) return "";
  return fs.isDirectory(JoinPath(prefix, "dosdevices")) ? prefix : "";
}

std::string DirectoryPart(const std::string& path, char separator) {
  if (path.empty()) return path;
  // The empty path has returned already, as size() - 1 would wrap round. With '/', "/a/b" gives
  // "/a/", "/a/" comes back whole and "ab" gives "a".
  size_t i = path.size() - 1;
  while (i > 0 && path[i] != separator) --i;
  return path.substr(0, i + 1);
}

}  // namespace pmw
