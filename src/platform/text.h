// Byte-text helpers shared by every subsystem. Text is 8-bit Windows-1252 and
// stays bytes: only the ASCII letters a-z ever change case, positions count
// from 1 and 0 means "not found", as the system's rules are written.
#pragma once

#include <string>
#include <string_view>

namespace pmw {

// Upper case as the system means it: "a".."z" become "A".."Z", nothing else.
std::string UpperCase(std::string_view text);

// Control characters shown as escapes (\n, \r, \t, \xNN), for text
// that reaches a terminal.
std::string EscapeControlCharacters(std::string_view text);

// Compare after UpperCase().
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// 1-based position of the first occurrence of needle in text, 0 when absent.
size_t Pos(std::string_view needle, std::string_view text);

}  // namespace pmw
