#include "platform/windows_directory.h"

#include <filesystem>

#include "platform/file_services.h"
#include "platform/host_paths.h"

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
  return withoutTrailingSlashes(normal);
}

}  // namespace

std::string GetWindowsDirectory(const Environment& env, FileSystem& fs) {
  if (auto windir = env.variable("WINDIR"); windir && !windir->empty())
    return absoluteAndNormal(*windir, env);
  std::string prefix = WinePrefix(env, fs);
  if (!prefix.empty()) {
    std::string driveC = ResolveName(fs, absoluteAndNormal(prefix, env), "drive_c");
    return ResolveName(fs, driveC, "windows");
  }
  return absoluteAndNormal(env.currentDirectory(), env);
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
