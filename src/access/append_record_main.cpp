// Build step: appends the initial settings record to a freshly linked
// executable (a link or a strip drops it). A file that already ends in a
// record of ours is left alone, so running it twice is harmless.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "access/settings_record.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s EXECUTABLE\n", argv[0]);
    return 2;
  }
  std::string content;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    content.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t n = pmw::kSettingsRecordSize;
  const size_t sig = sizeof pmw::kInitialRecordSignature - 1;
  if (content.size() >= n &&
      std::memcmp(content.data() + content.size() - n, pmw::kInitialRecordSignature, sig) == 0)
    return 0;
  pmw::SettingsRecord record = pmw::InitialSettingsRecord();
  std::ofstream out(argv[1], std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(n));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot append the settings record to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
