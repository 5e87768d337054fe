/*
 * Edits the text of an INI file as a list of lines. WritePrivateProfileString reads the file,
 * passes its bytes through SetProfileString and saves the result. SetProfileString cuts the text
 * into lines that keep their own ends, finds the section and key through ProfileSectionOf and
 * ProfileKeyOf, changes or adds lines, and joins them again. Names, keys and values are handed out
 * as views into the caller's line, so they hold only while that line's text is unchanged.
 */
#include "platform/profile_string.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/file_services.h"
#include "platform/text.h"

namespace pmw {

namespace {

struct Line {
  std::string text;  // without its end
  std::string end;   // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<Line> splitKeepingEnds(const std::string& text) {
  std::vector<Line> lines;
  size_t i = 0;
  while (i < text.size()) {
    auto at = std::find_if(text.begin() + static_cast<long>(i), text.end(),
                           [](char c) { return c == '\r' || c == '\n'; });
    size_t j = at == text.end() ? std::string::npos : static_cast<size_t>(at - text.begin());
    if (j == std::string::npos) {
      lines.push_back({text.substr(i), ""});
      break;
    }
    // A "\r\n" pair is one end, or an empty line would appear inside it: "a\r\nb" gives "a" with
    // "\r\n", then "b" with no end.
    size_t endLength = (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1;
    lines.push_back({text.substr(i, j - i), text.substr(j, endLength)});
    i = j + endLength;
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool ProfileSectionOf(std::string_view line, std::string_view* name) {
  // A byte-order mark, as a modern editor may put before the first
  // header, is no part of it: Wine's Program Manager reads the section.
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  std::string_view t = trim(line);
  if (t.empty() || t.front() != '[') return false;
  // t starts with "[", so close is at least 1 and the length taken below cannot wrap. "[]" opens a
  // section with an empty name.
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  *name = trim(t.substr(1, close - 1));
  return true;
}

bool ProfileKeyOf(std::string_view line, std::string_view* key) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view k = trim(line.substr(0, eq));
  // The blanks are gone by now, so "  ;Order=1" is a comment too, and "=1" holds no key.
  if (k.empty() || k.front() == ';') return false;
  *key = k;
  return true;
}

bool LineHoldsKey(std::string_view line, std::string_view key) {
  std::string_view k;
  return ProfileKeyOf(line, &k) && EqualsIgnoreCase(k, key);
}

std::string_view ProfileValueOf(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view value = line.substr(eq + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return value;
}

std::string SetProfileString(const std::string& text, const std::string& section,
                             const std::string& key, const std::string& value) {
  std::vector<Line> lines = splitKeepingEnds(text);
  std::string newline = "\r\n";
  // Added lines take the first line's end, so a file of "\n" lines gains no "\r\n".
  if (!lines.empty() && !lines.front().end.empty()) newline = lines.front().end;

  // The value lines.size() stands for "no such section"; of several sections with the same name
  // the first is used.
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (ProfileSectionOf(lines[i].text, &name) && EqualsIgnoreCase(name, section)) {
      header = i;
      break;
    }
  }

  if (header == lines.size()) {
    // Without an end here, the new header would be joined to the last line's text.
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = newline;
    // A blank line sets the new section apart, unless the text is empty or already ends in one.
    if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back({"", newline});
    lines.push_back({"[" + section + "]", newline});
    lines.push_back({key + "=" + value, newline});
  } else {
    // The last line with content, so that a new key lands above the blank lines that close the
    // section. It starts at the header, for a section that holds nothing yet.
    size_t lastContent = header;
    size_t i = header + 1;
    bool replaced = false;
    for (; i < lines.size(); ++i) {
      std::string_view name;
      if (ProfileSectionOf(lines[i].text, &name)) break;
      std::string_view k;
      if (ProfileKeyOf(lines[i].text, &k) && EqualsIgnoreCase(k, key)) {
        // k points into this line's text, so the pointer difference is the key's offset. In "
        // Order = 1" that is 2, plus 5 makes 7: indent and spelling stay, the blanks around "="
        // go.
        const size_t keyEnd = static_cast<size_t>(k.data() - lines[i].text.data()) + k.size();
        lines[i].text = lines[i].text.substr(0, keyEnd) + "=" + value;
        replaced = true;
        break;
      }
      if (!trim(lines[i].text).empty()) lastContent = i;
    }
    if (!replaced) {
      if (lines[lastContent].end.empty()) lines[lastContent].end = newline;
      lines.insert(lines.begin() + static_cast<long>(lastContent) + 1, Line{key + "=" + value, newline});
    }
  }

  std::string out;
  out.reserve(text.size() + key.size() + value.size() + 16);
  for (const Line& l : lines) out += l.text + l.end;
  return out;
}

bool WritePrivateProfileString(FileSystem& fs, const std::string& windowsDir,
                               const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file,
                               std::string* err) {
  std::string path = file.find('/') == std::string::npos ? ResolveName(fs, windowsDir, file) : file;
  std::string text;
  // A missing file leaves text empty, and the result is then just the header and the key line. A
  // failed read must stop here, or the save would replace the file with those two lines.
  if (fs.exists(path) && !ReadWholeFile(fs, path, &text, err)) return false;
  return SaveFileAtomically(fs, path, SetProfileString(text, section, key, value), {}, err);
}

}  // namespace pmw
