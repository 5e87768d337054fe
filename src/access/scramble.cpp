/*
 * Pads text to n bytes, then sends even positions to odd ones in reverse order and odd positions
 * one place up, with opposite byte shifts; unscrambling inverts both walks, which needs the same
 * even n.
 */
#include "access/scramble.h"

namespace pmw {

// Longer text comes back uncut; the scramblers read only its first n bytes.
std::string PadWithSpaces(std::string_view text, size_t n) {
  std::string out(text);
  if (out.size() < n) out.append(n - out.size(), ' ');
  return out;
}

std::string TrimTrailingSpaces(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

namespace {
// Wraps modulo 256, so opposite shifts cancel: 250 + 23 gives 17, and 17 - 23 gives 250.
char add(char c, int delta) {
  return static_cast<char>(static_cast<unsigned char>(static_cast<unsigned char>(c) + delta));
}
}  // namespace

// Positions below are 1-based as in the rule: output[k], input s[j].
std::string ScrambleText(std::string_view text, size_t n) {
  std::string s = PadWithSpaces(text, n);
  std::string out(n, ' ');
  // For n = 20, output 1 takes input 20 and output 19 input 2; j stops at 0 because unsigned
  // subtraction would wrap.
  for (size_t k = 1, j = n; k <= n && j > 0; k += 2, j = j >= 2 ? j - 2 : 0)
    out[k - 1] = add(s[j - 1], -ScrambleOffset);
  for (size_t k = 2, j = 1; k <= n && j <= n; k += 2, j += 2)
    out[k - 1] = add(s[j - 1], ScrambleOffset);
  return out;
}

std::string UnscrambleText(std::string_view text, size_t n) {
  std::string t = PadWithSpaces(text, n);
  std::string out(n, ' ');
  for (size_t j = 1, k = n; j <= n && k > 0; j += 2, k = k >= 2 ? k - 2 : 0)
    out[k - 1] = add(t[j - 1], ScrambleOffset);
  // Input 2 returns to output 1, input 20 to output 19.
  for (size_t j = 2, k = 1; j <= n && k <= n; j += 2, k += 2)
    out[k - 1] = add(t[j - 1], -ScrambleOffset);
  return out;
}

}  // namespace pmw
