#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace pmw {
namespace {

// Text is converted and escaped byte by byte; plain ASCII takes a shorter
// road, so the cases put the first byte that needs work at the start, in
// the middle and at the end.
TEST(TextTest, Windows1252BecomesUtf8WhereverTheFirstHighByteFalls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Main", "Main"},
      {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
      {"caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
      {"Sum \x9f", "Sum \xc5\xb8"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x81\xff", "\xc2\x81\xc3\xbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8FromWindows1252(c.in), c.out) << c.in;
}

TEST(TextTest, ControlCharactersAreEscapedWhereverTheFirstFalls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Accessories \xe9", "Accessories \xe9"},
      {"\nTitle", "\\nTitle"},
      {"A\rB\tC", "A\\rB\\tC"},
      {std::string("end\0", 4), "end\\x00"},
      {"bell\x07 del\x7f", "bell\\x07 del\\x7F"},
      {"\x1b[31m", "\\x1B[31m"},
      // C1 controls in UTF-8 (CSI, OSC) too; other characters of two bytes not.
      {"a\xc2\x9b" "2J", "a\\xC2\\x9B" "2J"},
      {"\xc2\x9d" "0;x", "\\xC2\\x9D" "0;x"},
      {"\xc2\xa0\xc3\xa9 \xc2", "\xc2\xa0\xc3\xa9 \xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlCharacters(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace pmw
