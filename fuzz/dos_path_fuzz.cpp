// libFuzzer target: a drive list for PMWARDEN_DRIVES (first line) and any
// DOS path (the rest). A path that maps to a host file always lies inside
// the folder of a mapped drive or the Windows directory: "..", "." and
// slashes never lead above a drive's root.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/scratch.h"
#include "platform/dos_paths.h"
#include "support/fakes.h"

namespace {

bool inside(const std::string& folder, const std::string& path) {
  return path == folder || path.starts_with(folder + "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  static const std::string root = [] {
    const std::string r = fuzz::ScratchDir() + "/drives";
    for (const char* f : {"/c/WINDOWS/MAIN.GRP", "/c/PMWARDEN/PMWARDEN.GRP", "/d/APPS/WORD.GRP"})
      fuzz::WriteFile(r + f, "x");
    return r;
  }();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string spec = newline == std::string::npos ? "" : input.substr(0, newline);
  std::string dosPath = newline == std::string::npos ? input : input.substr(newline + 1);

  // Drive folders are names of letters below the root, so the list itself
  // cannot name a folder outside it.
  std::string drives;
  std::vector<std::string> folders;
  for (size_t at = 0; at < spec.size();) {
    size_t end = spec.find(';', at);
    std::string entry = spec.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (entry.size() > 2 && entry[1] == '=') {
      std::string name;
      for (char c : entry.substr(2))
        if (c >= 'a' && c <= 'z') name += c;
      if (!name.empty()) {
        drives += std::string(1, entry[0]) + "=" + root + "/" + name + ";";
        folders.push_back(root + "/" + name);
      }
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  test::FakeEnvironment env;
  if (!drives.empty()) env.variables["PMWARDEN_DRIVES"] = drives;
  const std::string windowsDir = root + "/c/WINDOWS";
  folders.push_back(windowsDir);
  if (drives.empty()) folders.push_back(root + "/c");
  HostFileSystem fs;
  DriveMap map = DriveMap::FromEnvironment(env, fs, windowsDir);
  std::optional<std::string> host = map.hostPath(fs, dosPath, windowsDir);
  if (!host) return 0;
  std::string normal = std::filesystem::path(*host).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  for (const std::string& folder : folders)
    if (inside(std::filesystem::path(folder).lexically_normal().string(), normal)) return 0;
  std::abort();
}
