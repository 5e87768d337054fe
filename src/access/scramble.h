// The scramble of the settings record's text fields: a fixed byte offset
// and a shuffle of positions. It hides nothing from anyone who knows it;
// passwords are therefore kept as a verifier (see password.h), and the
// scramble stays for the record format itself.
#pragma once

#include <string>
#include <string_view>

namespace pmw {

// Part of the record format: records written with another value could not
// be read, so this is a constant of the format, not a key.
constexpr unsigned char ScrambleOffset = 23;

std::string PadWithSpaces(std::string_view text, size_t n);
std::string TrimTrailingSpaces(std::string_view text);
std::string ScrambleText(std::string_view text, size_t n);
std::string UnscrambleText(std::string_view text, size_t n);

}  // namespace pmw
