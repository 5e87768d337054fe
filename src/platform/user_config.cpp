#include "platform/user_config.h"

#include <unistd.h>

#include "platform/acting_user.h"
#include "platform/file_services.h"
#include "platform/host_paths.h"

namespace pmw {

namespace {

constexpr const char kKey[] = "WindowsDirectory=";

std::string configHome(const Environment& env) {
  // XDG base directories: a relative value is to be ignored.
  if (auto xdg = env.variable("XDG_CONFIG_HOME"); xdg && xdg->starts_with("/")) return *xdg;
  if (auto home = env.variable("HOME"); home && home->starts_with("/")) return JoinPath(*home, ".config");
  return "";
}

// Root reads and writes the file only where root alone can change what
// the path names: a user's folder could hold a link to any file of
// root's, or take root's file where the user may change it.
bool rootMayUse(const std::string& path, bool isFile, std::string* err) {
  if (::geteuid() != 0) return true;
  PathOwnership owners;
  std::string why;
  bool read = isFile ? ReadFileOwnership(path, "/", &owners, &why)
                     : ReadPathOwnership(path, "/", &owners, &why);
  if (!read) {
    if (err) *err = why;
    return false;
  }
  ActingDecision decision = DecideActingUser(owners);
  if (!decision.refused && decision.uid == 0) return true;
  if (err)
    *err = path + " is not root's alone" +
           (decision.refused ? ": " + decision.reason : std::string()) +
           "; run as root, PMWarden keeps its configuration only in root's own folders";
  return false;
}

// The nearest folder on the way to `folder` that exists.
std::string nearestExisting(FileSystem& fs, std::string folder) {
  while (folder != "/" && !fs.isDirectory(folder)) folder = ParentFolder(folder);
  return folder;
}

}  // namespace

std::string UserConfigPath(const Environment& env) {
  std::string home = configHome(env);
  return home.empty() ? "" : JoinPath(JoinPath(home, "pmwarden"), "pmwarden.conf");
}

bool ReadRememberedWindowsDirectory(const Environment& env, FileSystem& fs, std::string* dir,
                                    std::string* err) {
  dir->clear();
  const std::string path = UserConfigPath(env);
  if (path.empty() || !fs.exists(path)) return true;
  if (!rootMayUse(path, true, err)) return false;
  FileAttributes attributes;
  std::string why;
  if (!fs.getAttributes(path, &attributes, &why)) {
    if (err) *err = path + ": " + why;
    return false;
  }
  // Another account's file, in one's own folder, says nothing about one's
  // own choice.
  if (attributes.owner >= 0 && attributes.owner != static_cast<int64_t>(::geteuid())) {
    if (err) *err = path + " is not this account's own file, and is not used";
    return false;
  }
  std::string text;
  if (!ReadWholeFile(fs, path, &text, &why)) {
    if (err) *err = path + ": " + why;
    return false;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.starts_with(kKey)) *dir = line.substr(sizeof kKey - 1);
    start = end + 1;
  }
  return true;
}

bool RememberWindowsDirectory(const Environment& env, FileSystem& fs, const std::string& windowsDir,
                              std::string* err) {
  const std::string path = UserConfigPath(env);
  if (path.empty()) {
    if (err) *err = "neither XDG_CONFIG_HOME nor HOME names a folder to keep it in";
    return false;
  }
  if (windowsDir.find_first_of("\r\n") != std::string::npos) {
    if (err) *err = "its name holds a line break, which the configuration file cannot keep";
    return false;
  }
  const std::string folder = ParentFolder(path);
  if (!rootMayUse(fs.exists(path) ? path : nearestExisting(fs, folder), fs.exists(path), err))
    return false;
  // The folders missing on the way, the account's own and closed to others.
  for (const std::string& dir : {ParentFolder(folder), folder}) {
    if (fs.isDirectory(dir)) continue;
    std::string why;
    if (!fs.makeDirectory(dir, 0700, &why)) {
      if (err) *err = dir + ": " + why;
      return false;
    }
  }
  // One found wider than the account's own is narrowed first: the new
  // file keeps the mode of the one it replaces.
  FileAttributes old;
  if (fs.exists(path) && fs.getAttributes(path, &old, nullptr) && (old.mode & 077) != 0) {
    old.mode &= ~077u;
    std::string why;
    if (!fs.setAttributes(path, old, &why)) {
      if (err) *err = path + ": " + why;
      return false;
    }
  }
  SaveOptions options;
  options.newFileAttributes = FileAttributes{0600, -1, -1};
  std::string why;
  if (!SaveFileAtomically(fs, path,
                          "# PMWarden's configuration for this account, written by PMWarden.\n"
                          "# The Windows directory chosen when PROGMAN.INI was not found:\n" +
                              std::string(kKey) + windowsDir + "\n",
                          options, &why)) {
    if (err) *err = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace pmw
