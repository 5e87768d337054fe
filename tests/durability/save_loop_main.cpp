// Saves one file over and over through the safe save routine, alternating
// two contents, until it is killed: the kill loop checks that whenever it
// dies the file is whole, one content or the other.
// Usage: pmw-save-loop FILE BYTES [--once]
//   Saves FILE alternately with each of two contents; --once saves a
//   single time, after writing the two contents to FILE.a and FILE.b.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file_services.h"
#include "platform/file_system.h"

namespace {

// A PROGMAN.INI-like text of about `bytes` bytes, its lines marked with `tag`.
std::string content(char tag, size_t bytes) {
  std::string text = "[Settings]\r\nSaveSettings=0\r\n[Groups]\r\n";
  for (size_t n = 1; text.size() < bytes; ++n)
    text += "Group" + std::to_string(n) + "=C:\\WINDOWS\\GROUP" + tag + std::to_string(n) + ".GRP\r\n";
  return text;
}

bool writePlain(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE BYTES [--once]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const size_t bytes = std::strtoul(argv[2], nullptr, 10);
  const bool once = argc > 3 && std::string(argv[3]) == "--once";
  const std::string a = content('A', bytes), b = content('B', bytes);
  // Only the clean run writes them: a killed one could leave them cut.
  if (once && (!writePlain(file + ".a", a) || !writePlain(file + ".b", b))) return 1;
  pmw::HostFileSystem fs;
  for (unsigned long n = 0;; ++n) {
    std::string err;
    if (!pmw::SaveFileAtomically(fs, file, n % 2 ? b : a, {}, &err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    if (once) return 0;
  }
}
