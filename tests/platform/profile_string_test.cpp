/*
 * Checks how a key is found and set in INI text, and how the changed text reaches its file.
 * SetProfileString works on text alone and runs over a table of before and after pairs.
 * ProfileKeyOf, ProfileValueOf and LineHoldsKey are given the same lines, so that they agree on
 * which line holds a key. WritePrivateProfileString runs on real files in a TempDir.
 */
#include <gtest/gtest.h>

#include "platform/profile_string.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

struct ProfileCase {
  // Becomes part of the test's name, so it must be unique and made of characters that GoogleTest
  // accepts there, without blanks.
  const char* name;
  std::string before;
  std::string after;
};

class SetProfileStringTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(SetProfileStringTest, WritesSaveSettingsZero) {
  // Section and key match in any case. A line found keeps its own spelling and leading blanks but
  // loses those around the equals sign: "savesettings = 1" becomes "savesettings=0". A section
  // that has to be added is spelled as passed here, [SETTINGS].
  EXPECT_EQ(SetProfileString(GetParam().before, "SETTINGS", "SaveSettings", "0"), GetParam().after);
}

// A missing key goes after the section's last line of text, before the blank line that precedes
// [Groups]. A missing section goes to the end after a blank line, or without one in an empty file.
// A replaced line keeps its own line end, as the case with bare \n shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetProfileStringTest,
    ::testing::Values(
        ProfileCase{"KeyInSection",
                    "[Settings]\r\nWindow=1 2 3 4\r\nSaveSettings=1\r\n\r\n[Groups]\r\nGroup1=A.GRP\r\n",
                    "[Settings]\r\nWindow=1 2 3 4\r\nSaveSettings=0\r\n\r\n[Groups]\r\nGroup1=A.GRP\r\n"},
        ProfileCase{"KeyInOtherCase", "[settings]\r\nsavesettings = 1\r\n",
                    "[settings]\r\nsavesettings=0\r\n"},
        ProfileCase{"KeyMissing", "[Settings]\r\nWindow=1\r\n\r\n[Groups]\r\n",
                    "[Settings]\r\nWindow=1\r\nSaveSettings=0\r\n\r\n[Groups]\r\n"},
        ProfileCase{"SectionMissing", "[Groups]\r\nGroup1=A.GRP\r\n",
                    "[Groups]\r\nGroup1=A.GRP\r\n\r\n[SETTINGS]\r\nSaveSettings=0\r\n"},
        ProfileCase{"EmptyFile", "", "[SETTINGS]\r\nSaveSettings=0\r\n"},
        ProfileCase{"NoFinalLineEnd", "[Settings]\r\nWindow=1", "[Settings]\r\nWindow=1\r\nSaveSettings=0\r\n"},
        ProfileCase{"KeyOnlyInAnotherSection",
                    "[Other]\r\nSaveSettings=1\r\n[Settings]\r\nX=1\r\n",
                    "[Other]\r\nSaveSettings=1\r\n[Settings]\r\nX=1\r\nSaveSettings=0\r\n"},
        ProfileCase{"CommentedKeyIsNotTheKey", "[Settings]\r\n;SaveSettings=1\r\n",
                    "[Settings]\r\n;SaveSettings=1\r\nSaveSettings=0\r\n"},
        ProfileCase{"CommentAboveTheKey", "[Settings]\r\n;SaveSettings=0\r\n SaveSettings =1\r\n",
                    "[Settings]\r\n;SaveSettings=0\r\n SaveSettings=0\r\n"},
        ProfileCase{"LongerKeyAboveTheKey", "[Settings]\r\nSaveSettingsOld=1\r\nSaveSettings=1\r\n",
                    "[Settings]\r\nSaveSettingsOld=1\r\nSaveSettings=0\r\n"},
        ProfileCase{"OtherLinesStayByteForByte",
                    "; top \xe9\n[Settings]\nSaveSettings=1\n  odd line  \r\n",
                    "; top \xe9\n[Settings]\nSaveSettings=0\n  odd line  \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The one rule for which line holds a key, as the readers and the writers
// of PROGMAN.INI all ask it.
TEST(ProfileKeyOf, TheKeyIsTheTextBeforeTheFirstEqualsWithoutItsBlanks) {
  const struct {
    std::string line;
    const char* key;  // nullptr: the line holds none
    const char* value;
  } cases[] = {
      {"NoRun=1", "NoRun", "1"},
      {"  NoRun  =  1", "NoRun", "1"},
      {"\tnorun\t=\t1 ", "norun", "1 "},  // trailing blanks stay with the value
      {"NoRun==1", "NoRun", "=1"},
      {"NoRun=", "NoRun", ""},
      {"No Run=1", "No Run", "1"},
      {"X=NoRun=1", "X", "NoRun=1"},
      {";NoRun=1", nullptr, nullptr},
      {"  ;NoRun=1", nullptr, nullptr},
      {";[PMWarden]Group1=A.GRP", nullptr, nullptr},
      {"NoRun 1", nullptr, nullptr},
      {"=1", nullptr, nullptr},
      {"   =1", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  // In "  NoRun  =  1" the first equals sign splits the line; blanks around the key and before the
  // value go, leaving "NoRun" and "1". In "NoRun==1" the second sign belongs to the value. With
  // nothing but blanks before the sign there is no key.
  for (const auto& c : cases) {
    std::string_view key;
    ASSERT_EQ(ProfileKeyOf(c.line, &key), c.key != nullptr) << c.line;
    if (!c.key) {
      EXPECT_FALSE(LineHoldsKey(c.line, "NORUN")) << c.line;
      continue;
    }
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(ProfileValueOf(c.line), c.value) << c.line;
    EXPECT_TRUE(LineHoldsKey(c.line, c.key)) << c.line;
  }
  EXPECT_TRUE(LineHoldsKey("  norun = 1", "NORUN"));
  // The whole key must match, not just its beginning.
  EXPECT_FALSE(LineHoldsKey("NoRunOnce=1", "NORUN"));
}

TEST(WritePrivateProfileString, FileWithoutFolderIsInTheWindowsDirectoryInAnyCase) {
  test::TempDir dir;
  dir.write("progman.ini", "[Settings]\r\nSaveSettings=1\r\n");
  HostFileSystem fs;
  std::string err;
  ASSERT_TRUE(WritePrivateProfileString(fs, dir.path() + "/", "SETTINGS", "SaveSettings", "0",
                                        "PROGMAN.INI", &err))
      << err;
  // Read back under the lower-case name: the existing file was changed, although PROGMAN.INI was
  // asked for.
  EXPECT_EQ(dir.read("progman.ini"), "[Settings]\r\nSaveSettings=0\r\n");
}

TEST(WritePrivateProfileString, ReadOnlyFileIsRefusedAndKept) {
  test::TempDir dir;
  std::string path = dir.write("PROGMAN.INI", "[Settings]\r\nSaveSettings=1\r\n");
  // Root could write to a file of mode 0444 all the same, so when the test runs as root the
  // refusal has to come from a look at the mode.
  test::SetHostMode(path, 0444);
  HostFileSystem fs;
  std::string err;
  EXPECT_FALSE(WritePrivateProfileString(fs, dir.path() + "/", "SETTINGS", "SaveSettings", "0",
                                         "PROGMAN.INI", &err));
  EXPECT_EQ(dir.read("PROGMAN.INI"), "[Settings]\r\nSaveSettings=1\r\n");
}

}  // namespace
}  // namespace pmw
