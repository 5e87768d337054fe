// What the fuzz targets share: a folder of the target's own for the files
// it writes, on a memory file system where the host has one, made once per
// process; and the check whose failure libFuzzer reports as a crash.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pmw::fuzz {

// A property that does not hold ends the run, for libFuzzer to report.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::filesystem::path d = base / ("pmw-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace pmw::fuzz
