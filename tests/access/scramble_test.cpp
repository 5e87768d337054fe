#include <gtest/gtest.h>

#include <random>

#include "access/scramble.h"

namespace pmw {
namespace {

TEST(Scramble, UnscrambleGivesBackAnyTwentyCharacters) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::string text(20, ' ');
    for (char& c : text) c = static_cast<char>(random() & 0xFF);
    EXPECT_EQ(UnscrambleText(ScrambleText(text, 20), 20), text);
  }
}

TEST(Scramble, FollowsThePositionRule) {
  // Odd output positions take the even input positions backwards, minus
  // the offset; even output positions the odd input positions in order,
  // plus the offset (positions from 1).
  const std::string s = "ABCDEFGHIJKLMNOPQRST";
  std::string out = ScrambleText(s, 20);
  for (size_t k = 1; k <= 20; ++k) {
    unsigned char expected = (k % 2) ? static_cast<unsigned char>(s[20 - k] - ScrambleOffset)
                                     : static_cast<unsigned char>(s[k - 2] + ScrambleOffset);
    EXPECT_EQ(static_cast<unsigned char>(out[k - 1]), expected) << k;
  }
}

TEST(Scramble, ShortTextIsPaddedWithBlanks) {
  EXPECT_EQ(ScrambleText("ABC", 20), ScrambleText("ABC" + std::string(17, ' '), 20));
  EXPECT_EQ(TrimTrailingSpaces(UnscrambleText(ScrambleText("ABC", 20), 20)), "ABC");
  EXPECT_EQ(TrimTrailingSpaces(UnscrambleText(ScrambleText("", 20), 20)), "");
}

TEST(Scramble, PaddingAndTrimming) {
  EXPECT_EQ(PadWithSpaces("AB", 4), "AB  ");
  EXPECT_EQ(PadWithSpaces("ABCDE", 4), "ABCDE");
  EXPECT_EQ(TrimTrailingSpaces(" A B  "), " A B");
  EXPECT_EQ(TrimTrailingSpaces("    "), "");
}

}  // namespace
}  // namespace pmw
