#include "progman/ini_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/file_services.h"
#include "platform/profile_string.h"
#include "platform/text.h"
#include "progman/backups.h"
#include "progman/write_protection.h"

namespace pmw {

std::vector<std::string> SplitIniText(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  const char* p = text.data();
  const char* end = p + text.size();
  const char* start = p;
  // One pass over the bytes: find_first_of with a set tests every byte
  // against the set by a call of its own, which is many times slower.
  for (; p < end; ++p) {
    char c = *p;
    // Every byte of a line is tested once, and only the four that matter
    // fall through (most bytes are above all four).
    if (static_cast<unsigned char>(c) > '\r' && c != '\x1a') continue;
    if (c == '\0' || c == '\x1a') break;
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(start, std::min(static_cast<size_t>(p - start), kMaxLineLength));
    if (c == '\r' && p + 1 < end && p[1] == '\n') ++p;
    start = p + 1;
  }
  if (p > start) lines.emplace_back(start, std::min(static_cast<size_t>(p - start), kMaxLineLength));
  return lines;
}

std::string JoinIniLines(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& l : lines) total += l.size() + 2;
  std::string out;
  out.reserve(total);
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

long FindHeader(const IniLineStore& store, std::string_view section) {
  std::string_view wanted;
  if (!ProfileSectionOf(section, &wanted)) return -1;
  const std::string upper = UpperCase(wanted);
  for (size_t i = 0; i < store.IniLinesUpper.size(); ++i)
    if (std::string_view name; ProfileSectionOf(store.IniLinesUpper[i], &name) && name == upper)
      return static_cast<long>(i);
  return -1;
}

size_t SectionEnd(const IniLineStore& store, long header) {
  size_t i = static_cast<size_t>(header) + 1;
  std::string_view name;
  while (i < store.IniLinesUpper.size() && !ProfileSectionOf(store.IniLinesUpper[i], &name)) ++i;
  return i;
}

std::string FindKeyText(const IniLineStore& store, std::string_view section, std::string_view key) {
  long h = FindHeader(store, section);
  if (h < 0 || key.empty()) return kNullText;
  const size_t end = SectionEnd(store, h);
  for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
    if (LineHoldsKey(store.IniLinesUpper[i], key)) return std::string(ProfileValueOf(store.IniLinesUpper[i]));
  return kNullText;
}

namespace {

// Reads a whole text as a number: blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits up to the end. False for anything
// else; a number past 32 bits comes back as just past 32 bits.
bool parseNumber(std::string_view t, int64_t* out) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t.front() == '$') {
    base = 16;
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  int64_t value = 0;
  for (char c : t) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return false;
    // Past 32 bits the value only has to stay out of range.
    value = std::min<int64_t>(value * base + digit, (int64_t{1} << 32) + 1);
  }
  *out = negative ? -value : value;
  return true;
}

}  // namespace

int16_t ReadKeyValue(const IniLineStore& store, std::string_view section, std::string_view key,
                     bool* outOfRange) {
  if (outOfRange) *outOfRange = false;
  std::string text = FindKeyText(store, section, key);
  if (text == kNullText) return -1;
  int64_t value = 0;
  bool number = parseNumber(text, &value);
  // A value out of range is read as no number, so that one bad line cannot
  // stop the loading of the keys after it.
  if (!number || value < std::numeric_limits<int16_t>::min() ||
      value > std::numeric_limits<int16_t>::max()) {
    if (outOfRange) *outOfRange = number;
    return 0;
  }
  return static_cast<int16_t>(value);
}

void SetRestrictionLine(IniLineStore& store, std::string_view key, int value) {
  long h = FindHeader(store, "[RESTRICTIONS]");
  if (h < 0) return;
  // Only the section's own lines, and each as it reads now: the mirror
  // still shows lines that were rewritten since loading as they were.
  const size_t end = SectionEnd(store, h);
  for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i) {
    if (LineHoldsKey(store.IniLines[i], key)) {
      store.IniLines[i] = std::string(key) + "=" + std::to_string(value);
      return;
    }
  }
}

bool LoadProgmanIniWithAttribute(IniLineStore& store, ProgmanSettings& settings,
                                 const std::string& windowsDir, FileSystem& fs, std::string* err) {
  settings.WriteProtect = ProtectionAsAsked(windowsDir, fs) ? 1 : 0;
  return LoadProgmanIni(store, settings, windowsDir, fs, err);
}

bool ProgmanIniChangedOnDisk(const IniLineStore& store, bool readOnlyAsKnown,
                             const std::string& windowsDir, FileSystem& fs) {
  const std::string path = ProgmanIniPath(fs, windowsDir);
  std::string text;
  FileAttributes attributes;
  return !ReadWholeFile(fs, path, &text, nullptr) || text != store.DiskText ||
         !fs.getAttributes(path, &attributes, nullptr) || attributes.readOnly() != readOnlyAsKnown;
}

std::string ProgmanIniPath(FileSystem& fs, const std::string& windowsDir) {
  return ResolveName(fs, windowsDir, "PROGMAN.INI");
}

namespace {

void appendLine(IniLineStore& store, const std::string& line) {
  store.IniLines.push_back(line);
  store.IniLinesUpper.push_back(UpperCase(line));
}

// A missing key goes to the end of its section: after the section's last
// line that is not blank, or at the end of the file when the section is
// the file's last. Only loading adds lines, before anything records a
// line's index.
void addToSection(IniLineStore& store, long header, const std::string& line) {
  size_t end = SectionEnd(store, header);
  if (end == store.IniLines.size()) {
    appendLine(store, line);
    return;
  }
  size_t at = end;
  while (at > static_cast<size_t>(header) + 1 &&
         store.IniLines[at - 1].find_first_not_of(' ') == std::string::npos)
    --at;
  store.IniLines.insert(store.IniLines.begin() + static_cast<long>(at), line);
  store.IniLinesUpper.insert(store.IniLinesUpper.begin() + static_cast<long>(at), UpperCase(line));
}

}  // namespace

std::string UnreadableReason(FileSystem& fs, const std::string& path, const std::string& readError) {
  if (fs.isDirectory(path)) return "it is a folder, not a file";
  if (readError.find(std::strerror(EACCES)) != std::string::npos) return "permission denied";
  if (!fs.exists(path)) return "there is no such file";
  if (readError.find(kNotARegularFile) != std::string::npos)
    return std::string("it is ") + kNotARegularFile;
  return readError.empty() ? "it could not be read" : readError;
}

bool LoadProgmanIni(IniLineStore& store, ProgmanSettings& settings, const std::string& windowsDir,
                    FileSystem& fs, std::string* err) {
  settings.SaveSettings = 1;

  std::string text;
  if (!ReadWholeFile(fs, ProgmanIniPath(fs, windowsDir), &text, err)) return false;
  std::vector<std::string> lines = SplitIniText(text);
  store.DiskText = std::move(text);
  store.IniLines.reserve(store.IniLines.size() + lines.size());
  store.IniLinesUpper.reserve(store.IniLinesUpper.size() + lines.size());
  for (std::string& line : lines) {
    store.IniLinesUpper.push_back(UpperCase(line));
    store.IniLines.push_back(std::move(line));
  }

  // Program Manager takes any value but 0 for on. One too large to read
  // stays on here too: read as off, its locks would be saved over.
  bool outOfRange = false;
  int16_t saveSettings = ReadKeyValue(store, "[SETTINGS]", "SAVESETTINGS", &outOfRange);
  settings.SaveSettings = outOfRange || saveSettings == 1 ? 1 : 0;

  if (FindHeader(store, "[RESTRICTIONS]") < 0) {
    // One empty line between the sections: a file that ends in one already
    // gets no second.
    if (store.IniLines.empty() ||
        store.IniLines.back().find_first_not_of(" \t") != std::string::npos)
      appendLine(store, "");
    appendLine(store, "[Restrictions]");
    for (const RestrictionKey& k : kRestrictionKeys) appendLine(store, k.defaultLine);
    return true;
  }
  for (size_t k = 0; k < kRestrictionCount; ++k) {
    int16_t v = ReadKeyValue(store, "[RESTRICTIONS]", kRestrictionKeys[k].upper);
    if (v < 0) {
      addToSection(store, FindHeader(store, "[RESTRICTIONS]"), kRestrictionKeys[k].defaultLine);
      v = 0;
    }
    settings.Restrictions[k] = v;
  }
  return true;
}

bool SaveProgmanIni(const IniLineStore& store, const std::string& windowsDir, FileSystem& fs,
                    std::string* err, const SaveOptions& options) {
  // The file as it was is kept first; without its copy nothing is written,
  // as every save promises one.
  std::string why;
  if (!BackupProgmanIni(fs, windowsDir, nullptr, &why)) {
    if (err)
      *err = "PROGMAN.INI was not saved: its backup in " + BackupFolder(fs, windowsDir) +
             " could not be made (" + why + ")";
    return false;
  }
  return SaveFileAtomically(fs, ProgmanIniPath(fs, windowsDir), JoinIniLines(store.IniLines),
                            options, err);
}

}  // namespace pmw
