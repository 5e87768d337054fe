#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <filesystem>
#include <sys/stat.h>

#include "platform/file_services.h"
#include "platform/text.h"
#include "progman/ini_lines.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;
using Lines = std::vector<std::string>;

IniLineStore storeOf(const Lines& lines) {
  IniLineStore s;
  s.IniLines = lines;
  for (const std::string& l : lines) s.IniLinesUpper.push_back(UpperCase(l));
  return s;
}

TEST(SplitIniText, ReadingRules) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\nb\0c\nd", {"a", "b"}},
      {"a\n\x1a" "b\n", {"a"}},
      {std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
      {"caf\xe9\n", {"caf\xe9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitIniText(c.text), c.lines) << c.text;
}

TEST(UpperCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperCase("[restrictions] noRun=1 caf\xe9 \xff"), "[RESTRICTIONS] NORUN=1 CAF\xe9 \xff");
}

TEST(FindKeyText, KeyLookupRules) {
  struct Case {
    Lines lines;
    std::string key;
    std::string text;
    int16_t value;
  } cases[] = {
      {{"[Restrictions]", "NoRun=1"}, "NORUN", "1", 1},
      {{"[Restrictions]", "NoRun = 1"}, "NORUN", "1", 1},
      {{"[Restrictions]", "NoRun="}, "NORUN", "", 0},
      {{"[Restrictions]", "NoRun=1 "}, "NORUN", "1 ", 0},
      {{"[Restrictions]", "NoRun=x"}, "NORUN", "X", 0},  // read from the upper-case lines
      {{"[Restrictions]", "NoRun=$1F"}, "NORUN", "$1F", 31},
      {{"[Restrictions]", "NoRun=-2"}, "NORUN", "-2", -2},
      {{"[Restrictions]", "NoRun=+3"}, "NORUN", "+3", 3},
      {{"[Restrictions]", "NoRun=  7"}, "NORUN", "7", 7},  // blanks after "=" are stripped
      {{"[Restrictions]", "NoRun=\t7"}, "NORUN", "7", 7},
      {{"[Restrictions]", "  NoRun\t= 5"}, "NORUN", "5", 5},  // blanks around the key are no part of it
      {{"[Restrictions]", "NoRun==1"}, "NORUN", "=1", 0},  // the value begins after the first "="
      {{"[Restrictions]", "NoRunAway=1", "NoRun=2"}, "NORUN", "2", 2},
      {{"[Restrictions]", "NoRunOnce=1", "NoRun=0"}, "NORUN", "0", 0},
      {{"[Restrictions]", "NoRun"}, "NORUN", kNullText, -1},  // key at the very end
      {{"[Restrictions]", "NoRun 1"}, "NORUN", kNullText, -1},  // no "=", no key
      {{"[Restrictions]", "No Run=1"}, "NORUN", kNullText, -1},
      {{"[Restrictions]", "X=NoRun=1"}, "NORUN", kNullText, -1},  // the key is "X"
      {{"[Restrictions]", "NoRunAway=1"}, "NORUN", kNullText, -1},
      {{"[restrictions]", "norun=1"}, "NORUN", "1", 1},
      {{"[Restrictions]"}, "NORUN", kNullText, -1},           // header on the last line
      {{"NoRun=1", "[Restrictions]"}, "NORUN", kNullText, -1},  // only after the header
      // A header as the profile service reads one: blanks around it or its
      // name are no part of it, nor is anything after its "]".
      {{" [Restrictions]", "NoRun=1"}, "NORUN", "1", 1},
      {{"[ restrictions ]\t", "NoRun=1"}, "NORUN", "1", 1},
      {{"[Restrictions] ; the five", "NoRun=1"}, "NORUN", "1", 1},
      {{"[Restrictions", "NoRun=1"}, "NORUN", kNullText, -1},  // no "]": no header
      {{"[Restrictions]", " [Other]", "NoRun=4"}, "NORUN", kNullText, -1},
      {{"[Restrictions]", "[Other", "NoRun=4"}, "NORUN", "4", 4},
      {{"[Restrictions]", "", "NoRun=4"}, "NORUN", "4", 4},  // anywhere in the section
      // A comment holds no key, though a key stands in it.
      {{"[Restrictions]", ";x NoRun=4"}, "NORUN", kNullText, -1},
      {{"[Restrictions]", ";NoRun was 1 until 1994", "NoRun=0"}, "NORUN", "0", 0},
      {{"[Restrictions]", ";NoRun=1", "NoRun=0"}, "NORUN", "0", 0},
      {{"[Restrictions]", "  ;NoRun=1", "NoRun=0"}, "NORUN", "0", 0},
      {{"[Restrictions]", "[Other]", "NoRun=4"}, "NORUN", kNullText, -1},  // not past it
      {{"[Restrictions]", "NoRun=32767"}, "NORUN", "32767", 32767},
      {{"[Restrictions]", "NoRun=-32768"}, "NORUN", "-32768", -32768},
      {{"[Restrictions]", "NoRun=32768"}, "NORUN", "32768", 0},
      {{"[Restrictions]", "NoRun=99999999999"}, "NORUN", "99999999999", 0},
      {{"[Restrictions]", "NoRun=$"}, "NORUN", "$", 0},
  };
  for (const Case& c : cases) {
    IniLineStore s = storeOf(c.lines);
    EXPECT_EQ(FindKeyText(s, "[RESTRICTIONS]", c.key), c.text) << c.lines.back();
    EXPECT_EQ(ReadKeyValue(s, "[RESTRICTIONS]", c.key), c.value) << c.lines.back();
  }
}

TEST(SetRestrictionLine, WritesOnlyInsideTheRestrictionsSection) {
  // A group file named after a key, in the section that follows: untouched.
  IniLineStore s = storeOf({"[Restrictions]", "NoClose=0", "[Groups]", "Group1=C:\\NORUN.GRP"});
  SetRestrictionLine(s, "NoRun", 1);
  EXPECT_EQ(s.IniLines, (Lines{"[Restrictions]", "NoClose=0", "[Groups]", "Group1=C:\\NORUN.GRP"}));
  // A line rewritten since loading is matched as it reads now.
  s.IniLines[1] = "NoRun=0";
  SetRestrictionLine(s, "NoRun", 1);
  EXPECT_EQ(s.IniLines[1], "NoRun=1");
}

TEST(SetRestrictionLine, ReplacesTheFirstLineHoldingTheKeyInIniLinesOnly) {
  IniLineStore s = storeOf({"[Settings]", "NoRun=9", "[Restrictions]", "  norun = 0", "NoRun=0"});
  SetRestrictionLine(s, "NoRun", 1);
  EXPECT_EQ(s.IniLines, (Lines{"[Settings]", "NoRun=9", "[Restrictions]", "NoRun=1", "NoRun=0"}));
  EXPECT_EQ(s.IniLinesUpper[3], "  NORUN = 0");
  SetRestrictionLine(s, "EditLevel", -4);
  EXPECT_EQ(s.IniLines.size(), 5u);  // no line holds the key: nothing written, nothing added
}

// The line written is the line read: comments, longer keys and lines in
// which the key merely stands are left as they are.
TEST(SetRestrictionLine, WritesTheLineThatProgramManagerReadsAsTheKey) {
  const Lines before = {"[Restrictions]", ";NoRun was 1 until 1994", "NoRunOnce=1", "NoRun 1",
                        "X=NoRun", "NoRun=0", "NoRun=1"};
  IniLineStore s = storeOf(before);
  SetRestrictionLine(s, "NoRun", 1);
  Lines after = before;
  after[5] = "NoRun=1";
  EXPECT_EQ(s.IniLines, after);
  EXPECT_EQ(ReadKeyValue(storeOf(s.IniLines), "[RESTRICTIONS]", "NORUN"), 1);
}

class LoadProgmanIniTest : public ::testing::Test {
 protected:
  LoadProgmanIniTest() : t(fs) {}
  bool load(const std::string& text) {
    dir.write("PROGMAN.INI", text);
    return LoadProgmanIni(store, settings, dir.path() + "/", fs);
  }
  TempDir dir;
  HostFileSystem fs;
  test::TestServices t;
  IniLineStore store;
  ProgmanSettings settings;
};

TEST_F(LoadProgmanIniTest, AppendsAWholeRestrictionsSectionWhenThereIsNone) {
  ASSERT_TRUE(load("[Settings]\r\nSaveSettings=1\r\n[Groups]\r\nGroup1=A.GRP\r\n"));
  EXPECT_EQ(store.IniLines, (Lines{"[Settings]", "SaveSettings=1", "[Groups]", "Group1=A.GRP", "",
                                   "[Restrictions]", "NoRun=0", "NoClose=0", "NoSaveSettings=0",
                                   "NoFileMenu=0", "EditLevel=0"}));
  EXPECT_EQ(store.IniLinesUpper.back(), "EDITLEVEL=0");
  EXPECT_EQ(store.IniLinesUpper.size(), store.IniLines.size());
  EXPECT_EQ(settings.SaveSettings, 1);
  EXPECT_TRUE(t.messages.shown.empty());
}

TEST_F(LoadProgmanIniTest, AddsMissingKeysAtTheEndOfTheirSection) {
  ASSERT_TRUE(load("[Restrictions]\r\nNoRun=1\r\nNoSaveSettings=1\r\nNoFileMenu=0\r\nEditLevel=3\r\n"
                   "\r\n[Other]\r\nX=1\r\n"));
  EXPECT_EQ(store.IniLines, (Lines{"[Restrictions]", "NoRun=1", "NoSaveSettings=1", "NoFileMenu=0",
                                   "EditLevel=3", "NoClose=0", "", "[Other]", "X=1"}));
  EXPECT_EQ(store.IniLinesUpper[5], "NOCLOSE=0");
  EXPECT_EQ(settings.Restrictions[kNoRun], 1);
  EXPECT_EQ(settings.Restrictions[kNoClose], 0);
  EXPECT_EQ(settings.Restrictions[kNoSaveSettings], 1);
  EXPECT_EQ(settings.Restrictions[kEditLevel], 3);
  EXPECT_EQ(settings.SaveSettings, 0);  // no SaveSettings key
}

TEST_F(LoadProgmanIniTest, MissingKeysOfALastSectionGoToTheEndOfTheFile) {
  ASSERT_TRUE(load("[Groups]\r\nGroup1=A.GRP\r\n[Restrictions]\r\nNoRun=1\r\n\r\n"));
  EXPECT_EQ(store.IniLines, (Lines{"[Groups]", "Group1=A.GRP", "[Restrictions]", "NoRun=1", "",
                                   "NoClose=0", "NoSaveSettings=0", "NoFileMenu=0", "EditLevel=0"}));
}

TEST_F(LoadProgmanIniTest, OutOfRangeValueReadsAsZeroAndLoadingGoesOn) {
  ASSERT_TRUE(load("[Settings]\r\nSaveSettings=1\r\n[restrictions]\r\nNoRun=70000\r\nEditLevel=4\r\n"));
  EXPECT_EQ(settings.Restrictions[kNoRun], 0);
  EXPECT_EQ(settings.Restrictions[kEditLevel], 4);  // a key after the bad one is still read
  EXPECT_EQ(settings.SaveSettings, 1);
  // ...and the missing keys after it are still appended, so they can be written later.
  EXPECT_EQ(store.IniLines, (Lines{"[Settings]", "SaveSettings=1", "[restrictions]", "NoRun=70000",
                                   "EditLevel=4", "NoClose=0", "NoSaveSettings=0", "NoFileMenu=0"}));
  SetRestrictionLine(store, "NoFileMenu", 1);
  EXPECT_EQ(store.IniLines.back(), "NoFileMenu=1");
}

TEST_F(LoadProgmanIniTest, SaveSettingsIsOnForExactlyOneOrAValueOutOfRange) {
  struct Case {
    const char* value;
    int16_t saveSettings;
  } cases[] = {
      {"1", 1}, {"2", 0}, {"", 0}, {"x", 0}, {"1 ", 0}, {"0", 0},
      // Program Manager reads these as on; so does PMWarden.
      {"70000", 1}, {"-40000", 1}, {"99999999999", 1}, {"$10001", 1},
  };
  for (const Case& c : cases) {
    store = IniLineStore{};
    ASSERT_TRUE(load(std::string("[Settings]\r\nSaveSettings=") + c.value + "\r\n"));
    EXPECT_EQ(settings.SaveSettings, c.saveSettings) << c.value;
  }
}

// The sections keep one empty line between them: a file that ends in an
// empty line gains no second one before the [Restrictions] it lacks.
TEST_F(LoadProgmanIniTest, AFileEndingInAnEmptyLineGainsNoSecond) {
  ASSERT_TRUE(load("[Groups]\r\nGroup1=A.GRP\r\n\r\n"));
  EXPECT_EQ(store.IniLines, (std::vector<std::string>{"[Groups]", "Group1=A.GRP", "", "[Restrictions]",
                                                      "NoRun=0", "NoClose=0", "NoSaveSettings=0",
                                                      "NoFileMenu=0", "EditLevel=0"}));
  EXPECT_EQ(store.IniLines.size(), store.IniLinesUpper.size());
}

// The load tells its failure to its caller and shows nothing itself: each
// program says it in its own words.
TEST_F(LoadProgmanIniTest, MissingFileIsFalseWithTheReason) {
  settings.SaveSettings = 0;
  std::string err;
  EXPECT_FALSE(LoadProgmanIni(store, settings, dir.path() + "/", fs, &err));
  // Unread, the option counts as on, so the editor will not be used.
  EXPECT_EQ(settings.SaveSettings, 1);
  EXPECT_NE(err.find("PROGMAN.INI"), std::string::npos) << err;
  EXPECT_EQ(UnreadableReason(fs, dir.file("PROGMAN.INI"), err), "there is no such file");
  EXPECT_TRUE(t.messages.shown.empty());
  EXPECT_FALSE(t.app.terminationRequested());
  EXPECT_TRUE(store.IniLines.empty());
}

TEST(UnreadableReason, NamesWhyInWordsForTheUser) {
  TempDir dir;
  dir.mkdir("PROGMAN.INI");
  dir.write("plain.ini", "x");
  HostFileSystem fs;
  struct Case {
    std::string path;
    std::string readError;
    std::string reason;
  } cases[] = {
      {dir.file("missing/PROGMAN.INI"), "", "there is no such file"},
      {dir.file("PROGMAN.INI"), "", "it is a folder, not a file"},
      {dir.file("plain.ini"), std::string("Cannot open: ") + std::strerror(EACCES), "permission denied"},
      {dir.file("plain.ini"), "Cannot read: Input/output error", "Cannot read: Input/output error"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnreadableReason(fs, c.path, c.readError), c.reason);
}

// A pipe or a device named PROGMAN.INI is no file to read: the load fails
// at once, as for a missing file, and does not wait on the pipe.
TEST(LoadProgmanIni, SpecialFilesAreTheUnreadableCase) {
  for (const char* kind : {"fifo", "link to /dev/null"}) {
    TempDir dir;
    std::string path = dir.file("PROGMAN.INI");
    if (std::string(kind) == "fifo")
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    else
      std::filesystem::create_symlink("/dev/null", path);
    HostFileSystem fs;
    IniLineStore store;
    ProgmanSettings settings;
    std::string err;
    EXPECT_FALSE(LoadProgmanIni(store, settings, dir.path() + "/", fs, &err)) << kind;
    EXPECT_TRUE(UnreadableReason(fs, path, err).starts_with("it is not a regular file")) << err;
  }
}

TEST_F(LoadProgmanIniTest, FileNameIsFoundInAnyCase) {
  dir.write("progman.ini", "[Restrictions]\r\nNoRun=1\r\n");
  ASSERT_TRUE(LoadProgmanIni(store, settings, dir.path() + "/", fs));
  EXPECT_EQ(settings.Restrictions[kNoRun], 1);
}

TEST_F(LoadProgmanIniTest, SaveWritesTheLinesReadUnchangedWithCrLf) {
  std::string text = "[Settings]\nWindow=1 2\r\n" + std::string(300, 'L') + "\r; caf\xe9\r\n[Restrictions]\n"
                     "NoRun=0\nNoClose=0\nNoSaveSettings=0\nNoFileMenu=0\nEditLevel=0";
  ASSERT_TRUE(load(text));
  std::string err;
  ASSERT_TRUE(SaveProgmanIni(store, dir.path() + "/", fs, &err)) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"),
            "[Settings]\r\nWindow=1 2\r\n" + std::string(255, 'L') + "\r\n; caf\xe9\r\n[Restrictions]\r\n"
            "NoRun=0\r\nNoClose=0\r\nNoSaveSettings=0\r\nNoFileMenu=0\r\nEditLevel=0\r\n");
}

TEST_F(LoadProgmanIniTest, SaveOfAReadOnlyFileFailsAndKeepsIt) {
  ASSERT_TRUE(load("[Restrictions]\r\nNoRun=0\r\n"));
  test::SetHostMode(dir.file("PROGMAN.INI"), 0444);
  SetRestrictionLine(store, "NoRun", 1);
  std::string err;
  EXPECT_FALSE(SaveProgmanIni(store, dir.path() + "/", fs, &err));
  EXPECT_EQ(err, "Cannot save \"" + dir.file("PROGMAN.INI") + "\": the file is read-only");
  EXPECT_EQ(dir.read("PROGMAN.INI"), "[Restrictions]\r\nNoRun=0\r\n");
  // The caller hands the failure to the general error report: an error box.
  t.app.reportError(err);
  ASSERT_EQ(t.messages.shown.size(), 1u);
  EXPECT_EQ(t.messages.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(t.messages.shown[0].text, err);
}

// The save fails at each of its file operations in turn: PROGMAN.INI then
// holds, byte for byte, the old content or the new, and a failure is told.
TEST(SaveProgmanIni, FailureAtAnyStepKeepsOldOrNewFile) {
  const std::string oldText = "[Settings]\r\nSaveSettings=0\r\n[Restrictions]\r\nNoRun=0\r\n";
  std::set<std::string> failed;
  for (int step = 1; step < 100; ++step) {
    TempDir dir;
    std::string path = dir.write("PROGMAN.INI", oldText);
    test::SetHostMode(path, 0660);
    HostFileSystem host;
    test::FaultyFileSystem fs(host);
    IniLineStore store;
    store.IniLines = SplitIniText(oldText);
    store.IniLinesUpper = store.IniLines;
    for (auto& l : store.IniLinesUpper) l = UpperCase(l);
    SetRestrictionLine(store, "NoRun", 1);
    const std::string newText = JoinIniLines(store.IniLines);

    fs.failAt(step);
    std::string err;
    bool ok = SaveProgmanIni(store, dir.path() + "/", fs, &err);
    std::string now = dir.read("PROGMAN.INI");
    EXPECT_EQ(test::HostMode(path), 0660u);
    if (!fs.injected()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(now, newText);
      break;
    }
    failed.insert(fs.failedOperation());
    if (ok) {
      EXPECT_EQ(now, newText) << fs.failedOperation();
    } else {
      EXPECT_EQ(now, oldText) << fs.failedOperation();
      // Told as the failed save, or as the backup that stopped it.
      EXPECT_TRUE(err.starts_with("Cannot save \"" + path + "\": ") ||
                  err.starts_with("PROGMAN.INI was not saved: its backup in " + dir.path() +
                                  "/PMWARDEN.BAK could not be made"))
          << err;
    }
  }
  for (const char* step : {"create", "write", "flush", "rename"}) EXPECT_TRUE(failed.count(step)) << step;
}

}  // namespace
}  // namespace pmw
