#include "progman/file_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pmw {
namespace {

std::string operator""_b(const char* s, size_t n) { return std::string(s, n); }

const char kNul[] = " holds a NUL byte: this is no text file of Program Manager's";
const char kCtrlZ[] = " holds a Ctrl-Z, where reading the file ends: a save would drop everything after it";
const char kLong[] = " is longer than 255 characters: a save would cut it there";
const char kNoGroups[] = "it has no [Groups] section: this is not Program Manager's PROGMAN.INI";

std::string line(int n, const char* what) { return "line " + std::to_string(n) + what; }

// Each problem is told once, with the line it is first on, lines ending
// at CR LF, CR or LF; a Ctrl-Z counts only when something follows it, and
// problems of one line come in the order of their bytes.
TEST(FileShapeTest, ProgmanIniProblemsAreToldOnceWithTheirLine) {
  const std::string g = "[Groups]\r\n";
  const std::string x300(300, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> foreign, lossy;
  } cases[] = {
      {"sound", g + "Group1=A.GRP\r\n", {}, {}},
      {"[Groups] as the last line, any case, no end", "[Settings]\r\n[gRoUpS]", {}, {}},
      {"no [Groups]", "[Settings]\r\n[Groups\r\n;[Groups]\r\nGroups]\r\n", {kNoGroups}, {}},
      {"[Groups] with blanks around it and its name", "[Settings]\r\n [ Groups ] \r\n", {}, {}},
      {"empty", "", {kNoGroups}, {}},
      {"two NULs", g + "A\0B\r\n\0"_b, {line(2, kNul)}, {}},
      {"mixed line ends", "[Groups]\rA\nB\r\n\nC\0"_b, {line(5, kNul)}, {}},
      {"a Ctrl-Z that ends the file", g + "A\r\n\x1a\x1a\r\n\x1a", {}, {}},
      {"a Ctrl-Z with text after it", g + "A\x1a" "B\r\n", {}, {line(2, kCtrlZ)}},
      {"a Ctrl-Z with a line after it", g + "A\x1a\r\nB\x1a" "C", {}, {line(2, kCtrlZ)}},
      {"a line of 255", g + std::string(255, 'x'), {}, {}},
      {"a line of 256, then another", g + std::string(256, 'x') + "\r\n" + x300, {}, {line(2, kLong)}},
      {"a Ctrl-Z before the 256th character",
       g + x300.substr(0, 10) + "\x1a" + x300,
       {},
       {line(2, kCtrlZ), line(2, kLong)}},
      {"a Ctrl-Z as the 256th character",
       g + std::string(255, 'x') + "\x1a" + x300,
       {},
       {line(2, kCtrlZ), line(2, kLong)}},
      {"a Ctrl-Z after the 256th character",
       g + x300 + "\x1a" "B",
       {},
       {line(2, kLong), line(2, kCtrlZ)}},
      {"a long line, then a Ctrl-Z", g + x300 + "\n\x1a" "B", {}, {line(2, kLong), line(3, kCtrlZ)}},
      {"every problem", "\0\r\n\x1a" "A\r\n"_b + x300, {line(1, kNul), kNoGroups},
       {line(2, kCtrlZ), line(3, kLong)}},
  };
  for (const Case& c : cases) {
    IniShape shape = ShapeOfProgmanIni(c.bytes);
    EXPECT_EQ(shape.foreign, c.foreign) << c.name;
    EXPECT_EQ(shape.lossy, c.lossy) << c.name;
  }
}

// A file padded with Ctrl-Z to its end is looked at in one pass, however
// many there are (a check that went to the end for each hung on it).
TEST(FileShapeTest, ATailOfCtrlZIsLookedAtOnce) {
  std::string lines = "[Groups]\r\n";
  for (int i = 0; i < 1 << 18; ++i) lines += "\x1a\r\n";
  EXPECT_TRUE(ShapeOfProgmanIni(lines).acceptable());
  IniShape oneLine = ShapeOfProgmanIni("[Groups]\r\n" + std::string(1 << 20, '\x1a'));
  EXPECT_EQ(oneLine.lossy, std::vector<std::string>{line(2, kLong)});
}

}  // namespace
}  // namespace pmw
