// libFuzzer target: any bytes as PROGMAN.INI and as a group file. The
// shape check of PROGMAN.INI never crashes and tells each kind of problem
// once; the verdict on a group file is the same whether it comes from the
// title reader's own reads or from a read of the file for the verdict
// alone, and a file the reader calls sound has a title that ends in it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/scratch.h"
#include "progman/file_shape.h"
#include "progman/groups.h"

using pmw::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  IniShape shape = ShapeOfProgmanIni(bytes);
  Check(shape.foreign.size() <= 2 && shape.lossy.size() <= 2);
  Check(shape.foreign.empty() || !shape.acceptable());

  static const std::string windowsDir = fuzz::ScratchDir() + "/WINDOWS/";
  fuzz::WriteFile(windowsDir + "G.GRP", bytes);
  HostFileSystem fs;
  GroupTitleReader reader(fs, DriveMap{}, windowsDir);
  reader.KeepShapes = true;
  const std::string title = reader.ReadGroupTitle("G.GRP");
  Check(reader.Shapes.size() == 1);
  if (title.starts_with("[ERROR1] - ")) return 0;
  const std::string& told = reader.Shapes.front();
  Check(told == WhyNoGroupFile(fs, windowsDir + "G.GRP"));
  if (told.empty()) {
    Check(size >= 24);
    const size_t offset = static_cast<unsigned char>(bytes[22]) | static_cast<unsigned char>(bytes[23]) << 8;
    Check(offset < size && std::memchr(bytes.data() + offset, '\0', size - offset));
  }
  return 0;
}
