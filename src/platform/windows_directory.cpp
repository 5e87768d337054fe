#include "platform/windows_directory.h"

#include "platform/host_paths.h"

#include "platform/file_services.h"

namespace pmw {

namespace {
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
    if (fs.isDirectory(wine)) return wine;
  }
  return "";
}

std::string GetWindowsDirectory(const Environment& env, FileSystem& fs) {
  if (auto windir = env.variable("WINDIR"); windir && !windir->empty())
    return withoutTrailingSlashes(*windir);
  std::string prefix = WinePrefix(env, fs);
  if (!prefix.empty()) {
    std::string driveC = ResolveName(fs, prefix, "drive_c");
    return ResolveName(fs, driveC, "windows");
  }
  return withoutTrailingSlashes(env.currentDirectory());
}

std::string WinePrefixOf(FileSystem& fs, const std::string& windowsDir) {
  // Two folders up; a bare name has no folder above it here.
  auto up = [](const std::string& path) {
    std::string parent = path.empty() ? "." : ParentFolder(path);
    return parent == "." ? std::string() : parent;
  };
  std::string prefix = up(up(windowsDir));
  if (prefix.empty()) return "";
  return fs.isDirectory(JoinPath(prefix, "dosdevices")) ? prefix : "";
}

std::string DirectoryPart(const std::string& path, char separator) {
  if (path.empty()) return path;
  size_t i = path.size() - 1;
  while (i > 0 && path[i] != separator) --i;
  return path.substr(0, i + 1);
}

}  // namespace pmw
