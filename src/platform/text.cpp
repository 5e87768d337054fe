/*
 * Converts bytes between Windows-1252 and UTF-8, folds ASCII case and makes control characters
 * visible. Both directions of the Windows-1252 conversion share one table, read by index one way
 * and searched the other. utf8Sequence decides what counts as valid UTF-8 for the two functions
 * that decode it: Windows1252FromUtf8 gives up at the first bad sequence, while Utf8FromHostBytes
 * converts the bad byte and goes on. Nothing is kept between calls.
 */
#include "platform/text.h"

#include <cstdio>

namespace pmw {

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperByte(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // UpperByte maps one byte to one byte, so texts of different lengths cannot match. Bytes outside
  // a to z must be identical: 0xE4 and 0xC4 differ.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  return true;
}

namespace {

// 0x80..0x9F of Windows-1252; the undefined ones map to themselves.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t FromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte);
}

unsigned char ToWindows1252(char16_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
    return static_cast<unsigned char>(character);
  // U+0080 to U+009F are looked up here too, since most of those bytes stand for other characters.
  // U+20AC, at index 0, gives 0x80; U+0081, at index 1, gives 0x81; U+0080 is not in the table and
  // gives 0.
  for (unsigned i = 0; i < 32; ++i)
    if (kHighControls[i] == character) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

std::string Utf8FromWindows1252(std::string_view bytes) {
  // Most text is ASCII, which is the same in both: one copy, no appends.
  size_t ascii = 0;
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == bytes.size()) return std::string(bytes);
  std::string out(bytes.substr(0, ascii));
  // No character from the table lies above U+FFFF, so three bytes for each input byte is the most
  // needed.
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes.substr(ascii)) {
    unsigned code = FromWindows1252(c);
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // U+20AC splits into 0x2, 0x02 and 0x2C, which gives E2 82 AC.
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

namespace {

// The length of the valid UTF-8 sequence at `at`, and its code point; 0
// when there is none.
size_t utf8Sequence(std::string_view s, size_t at, char32_t* code) {
  unsigned char c = static_cast<unsigned char>(s[at]);
  // The lead byte's top bits give the length; a continuation byte (10xxxxxx) fits no pattern and
  // gives 0.
  size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > s.size()) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t value = length == 1 ? c : c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3F);
  }
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses a character written longer than it needs (C0 80 decodes to 0, below the 0x80 that two
  // bytes start at), a value past U+10FFFF, and the surrogates.
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

}  // namespace

std::optional<std::string> Windows1252FromUtf8(std::string_view utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    size_t length = utf8Sequence(utf8, at, &code);
    // The range check has to come before the cast to char16_t, which would cut U+10041 down to
    // "A".
    if (length == 0 || code > 0xFFFF) return std::nullopt;
    unsigned char byte = ToWindows1252(static_cast<char16_t>(code));
    // A result of 0 means "no such byte", except when the character was U+0000 itself.
    if (byte == 0 && code != 0) return std::nullopt;
    out += static_cast<char>(byte);
    at += length;
  }
  return out;
}

std::string Utf8FromHostBytes(std::string_view bytes) {
  std::string out;
  for (size_t at = 0; at < bytes.size();) {
    char32_t code = 0;
    if (size_t length = utf8Sequence(bytes, at, &code); length > 0) {
      out.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    // ASCII is a valid sequence, so c is at least 0x80 here and two bytes hold it: 0xFF becomes C3
    // BF. Moving on by a single byte lets a valid sequence right behind it still be found.
    unsigned char c = static_cast<unsigned char>(bytes[at++]);
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string EscapeControlCharacters(std::string_view text) {
  // C1 controls as UTF-8 (U+0080 to U+009F: CSI, OSC, DCS among them) are
  // taken as controls by terminals that read UTF-8; a title's bytes 0x81,
  // 0x8D, 0x8F, 0x90 and 0x9D become some of them.
  auto controlAt = [&](size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[at + 1]) <= 0x9F)
      return 2;
    return 0;
  };
  // Text without controls is returned as one copy; otherwise the loop below starts at the first
  // control.
  size_t clean = 0;
  while (clean < text.size() && !controlAt(clean)) ++clean;
  if (clean == text.size()) return std::string(text);
  std::string out(text.substr(0, clean));
  for (size_t at = clean; at < text.size();) {
    // The width is 2 for a C1 control in UTF-8, and both its bytes are then escaped and skipped
    // together: C2 9B becomes \xC2\x9B.
    const int width = controlAt(at);
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (width == 0) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else
      for (int i = 0; i < width; ++i) {
        // An escape is four characters, so it fits with its terminating zero.
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[at + i]));
        out += code;
      }
    at += static_cast<size_t>(width);
  }
  return out;
}

}  // namespace pmw
