#include "progman/file_shape.h"

#include <cstring>

#include "platform/file_services.h"
#include "platform/text.h"
#include "progman/ini_lines.h"

namespace pmw {

IniShape ShapeOfProgmanIni(const std::string& bytes) {
  IniShape shape;
  size_t line = 1, column = 0;
  bool groups = false, nulTold = false, ctrlZTold = false, longTold = false;
  size_t lineStart = 0;
  auto endLine = [&](size_t end) {
    if (end - lineStart == 8 && EqualsIgnoreCase(std::string_view(bytes).substr(lineStart, 8), "[GROUPS]"))
      groups = true;
    column = 0;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      endLine(i);
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lineStart = i + 1;
      ++line;
      continue;
    }
    if (c == '\0' && !nulTold) {
      shape.foreign.push_back("line " + std::to_string(line) +
                              " holds a NUL byte: this is no text file of Program Manager's");
      nulTold = true;
    } else if (c == '\x1a' && !ctrlZTold &&
               bytes.find_first_not_of("\x1a\r\n", i) != std::string::npos) {
      // A Ctrl-Z that only ends the text (as DOS editors end files) loses
      // nothing; one with more after it would.
      shape.lossy.push_back("line " + std::to_string(line) +
                            " holds a Ctrl-Z, where reading the file ends: a save would drop "
                            "everything after it");
      ctrlZTold = true;
    }
    if (++column == kMaxLineLength + 1 && !longTold) {
      shape.lossy.push_back("line " + std::to_string(line) + " is longer than " +
                            std::to_string(kMaxLineLength) +
                            " characters: a save would cut it there");
      longTold = true;
    }
  }
  endLine(bytes.size());
  if (!groups)
    shape.foreign.push_back("it has no [Groups] section: this is not Program Manager's PROGMAN.INI");
  return shape;
}

std::string WhyNoGroupFile(FileSystem& fs, const std::string& hostPath) {
  std::string bytes, err;
  if (!ReadWholeFile(fs, hostPath, &bytes, &err)) return err;
  if (bytes.size() < 24) return "it is cut short (" + std::to_string(bytes.size()) + " bytes)";
  if (bytes.compare(0, 4, "PMCC") != 0) return "it does not begin with PMCC: it is no group file";
  size_t title = static_cast<unsigned char>(bytes[22]) | static_cast<unsigned char>(bytes[23]) << 8;
  if (title >= bytes.size()) return "its title lies past its end: it is cut short";
  if (!std::memchr(bytes.data() + title, '\0', bytes.size() - title))
    return "its title does not end inside the file: it is cut short";
  return "";
}

}  // namespace pmw
