#include "progman/file_shape.h"

#include <cstring>

#include "platform/file_services.h"
#include "platform/profile_string.h"
#include "platform/text.h"
#include "progman/backups.h"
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
    // The header as every reader of the file takes it (" [Groups]" too).
    if (std::string_view name;
        !groups && ProfileSectionOf(content, &name) && EqualsIgnoreCase(name, "GROUPS"))
      groups = true;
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

std::string RefusalToWrite(const IniShape& shape, const std::string& path) {
  if (shape.acceptable()) return "";
  const bool foreign = !shape.foreign.empty();
  std::string text = path + (foreign ? " does not look like Program Manager's PROGMAN.INI ("
                                     : " cannot be written whole (");
  const std::vector<std::string>& why = foreign ? shape.foreign : shape.lossy;
  for (size_t i = 0; i < why.size(); ++i) text += (i ? "; " : "") + why[i];
  return text + "); nothing written. pmwarden-ctl backups lists the copies kept in " +
         kBackupFolder + ", and restore puts one back in its place";
}

std::string WhyNoGroupFileFrom(std::string_view head, uint64_t size, std::string_view fromTitle) {
  if (size < 24 || head.size() < 24) return "it is cut short (" + std::to_string(size) + " bytes)";
  if (head.substr(0, 4) != "PMCC") return "it does not begin with PMCC: it is no group file";
  const size_t title = static_cast<unsigned char>(head[22]) | static_cast<unsigned char>(head[23]) << 8;
  if (title >= size) return "its title lies past its end: it is cut short";
  if (std::memchr(fromTitle.data(), '\0', fromTitle.size())) return "";
  if (title + fromTitle.size() >= size) return "its title does not end inside the file: it is cut short";
  // A title of hundreds of characters is no title: the rest of the file
  // (which may be huge) is not searched for its end.
  return "its title does not end within " + std::to_string(fromTitle.size()) +
         " bytes: it is no group file";
}

std::string WhyNoGroupFile(FileSystem& fs, const std::string& hostPath) {
  std::string err;
  auto file = fs.open(hostPath, OpenMode::ReadOnly, 1, &err);
  if (!file) return err;
  char head[kTitleBufferSize], fromTitle[kTitleBufferSize];
  size_t got = 0, again = 0;
  uint64_t size = 0;
  bool ok = file->read(head, sizeof head, &got, &err) && file->size(&size, &err);
  if (ok && got >= 24) {
    const size_t title = static_cast<unsigned char>(head[22]) | static_cast<unsigned char>(head[23]) << 8;
    ok = title >= size || (file->seek(title, &err) && file->read(fromTitle, sizeof fromTitle, &again, &err));
  }
  file->close(nullptr);
  if (!ok) return err;
  return WhyNoGroupFileFrom(std::string_view(head, got), size, std::string_view(fromTitle, again));
}

}  // namespace pmw
