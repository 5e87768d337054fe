// Byte-text helpers shared by every subsystem. Text is 8-bit Windows-1252 and
// stays bytes: only the ASCII letters a-z ever change case, positions count
// from 1 and 0 means "not found", as the system's rules are written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pmw {

// Upper case as the system means it: "a".."z" become "A".."Z", nothing else.
std::string UpperCase(std::string_view text);

// The character a Windows-1252 byte stands for (the five bytes it leaves
// undefined stand for themselves), and back: the byte for a character, or
// 0 when Windows-1252 has none.
char16_t FromWindows1252(unsigned char byte);
unsigned char ToWindows1252(char16_t character);
// Windows-1252 bytes as UTF-8.
std::string Utf8FromWindows1252(std::string_view bytes);
// UTF-8 as Windows-1252 bytes; nothing when it is no valid UTF-8 or holds
// a character Windows-1252 lacks.
std::optional<std::string> Windows1252FromUtf8(std::string_view utf8);
// Host bytes (a path) for JSON: valid UTF-8 as it is, any other byte as
// the character of its value, so the text is always UTF-8.
std::string Utf8FromHostBytes(std::string_view bytes);

// Control characters shown as escapes (\n, \r, \t, \xNN), for text
// that reaches a terminal.
std::string EscapeControlCharacters(std::string_view text);

// Compare after UpperCase().
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// One byte in upper case as UpperCase makes it: a to z only.
inline char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace pmw
