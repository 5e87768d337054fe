#include "platform/text.h"

#include <cstdio>

namespace pmw {

namespace {
char upperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperByte(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperByte(a[i]) != upperByte(b[i])) return false;
  return true;
}

size_t Pos(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  size_t at = text.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    } else out += static_cast<char>(c);
  }
  return out;
}

}  // namespace pmw
