#include "progman/file_shape.h"

#include <cstring>

#include "platform/file_services.h"
#include "platform/text.h"
#include "progman/ini_lines.h"

namespace pmw {

IniShape ShapeOfProgmanIni(const std::string& bytes) {
  IniShape shape;
  const std::string_view text(bytes);
  bool groups = false, nulTold = false, ctrlZTold = false, longTold = false;
  // Once a Ctrl-Z has nothing but Ctrl-Z and line ends after it, no later
  // one has anything after it either: the tail is looked at once.
  bool tailOnly = false;
  size_t line = 1;
  for (size_t start = 0;; ++line) {
    // The line's end, and its first NUL and first Ctrl-Z on the way: most
    // bytes are above all four and fall through at one test.
    size_t end = start, nul = std::string_view::npos, ctrlZ = std::string_view::npos;
    for (; end < text.size(); ++end) {
      const unsigned char c = static_cast<unsigned char>(text[end]);
      if (c > '\r' && c != '\x1a') continue;
      if (c == '\r' || c == '\n') break;
      if (c == '\0' && nul == std::string_view::npos) nul = end - start;
      if (c == '\x1a' && ctrlZ == std::string_view::npos) ctrlZ = end - start;
    }
    const std::string_view content = text.substr(start, end - start);
    if (content.size() == 8 && EqualsIgnoreCase(content, "[GROUPS]")) groups = true;
    if (nul != std::string_view::npos && !nulTold) {
      shape.foreign.push_back("line " + std::to_string(line) +
                              " holds a NUL byte: this is no text file of Program Manager's");
      nulTold = true;
    }
    // A Ctrl-Z that only ends the text (as DOS editors end files) loses
    // nothing; one with more after it would. Any later Ctrl-Z of the line
    // has less after it than the first.
    bool lossyCtrlZ = false;
    if (ctrlZ != std::string_view::npos && !ctrlZTold && !tailOnly) {
      lossyCtrlZ = text.find_first_not_of("\x1a\r\n", start + ctrlZ) != std::string_view::npos;
      tailOnly = !lossyCtrlZ;
    }
    const bool tooLong = content.size() > kMaxLineLength && !longTold;
    // Told in the order of their bytes: the Ctrl-Z first when it is at or
    // before the character that makes the line too long.
    const bool ctrlZFirst = lossyCtrlZ && (!tooLong || ctrlZ <= kMaxLineLength);
    auto tellCtrlZ = [&] {
      shape.lossy.push_back("line " + std::to_string(line) +
                            " holds a Ctrl-Z, where reading the file ends: a save would drop "
                            "everything after it");
      ctrlZTold = true;
    };
    if (ctrlZFirst) tellCtrlZ();
    if (tooLong) {
      shape.lossy.push_back("line " + std::to_string(line) + " is longer than " +
                            std::to_string(kMaxLineLength) + " characters: a save would cut it there");
      longTold = true;
    }
    if (lossyCtrlZ && !ctrlZFirst) tellCtrlZ();
    if (end == text.size()) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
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
