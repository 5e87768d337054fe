// libFuzzer target: any bytes as a group file. The title reader gives a
// title of at most 79 characters without a NUL, or a numbered error title.
#include <cstdint>
#include <cstdlib>

#include "fuzz/scratch.h"
#include "progman/groups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  static const std::string windowsDir = fuzz::ScratchDir() + "/WINDOWS/";
  fuzz::WriteFile(windowsDir + "G.GRP", std::string(reinterpret_cast<const char*>(data), size));
  HostFileSystem fs;
  GroupTitleReader reader(fs, DriveMap{}, windowsDir);
  std::string title = reader.ReadGroupTitle("G.GRP");
  bool error = title.starts_with("[ERROR1] - ");
  if (!error && title.size() > kMaxTitleLength) std::abort();
  if (!error && title.find('\0') != std::string::npos) std::abort();
  return 0;
}
