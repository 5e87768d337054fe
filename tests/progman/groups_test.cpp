#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include <unistd.h>

#include "fixtures/group_file.h"
#include "platform/text.h"
#include "progman/file_shape.h"
#include "progman/groups.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;
using Lines = std::vector<std::string>;

std::vector<std::string> titlesOf(const GroupItems& items) {
  std::vector<std::string> out;
  for (const GroupItem& i : items) out.push_back(i.title);
  return out;
}

// A Windows directory at <root>/WINDOWS with group files titled as asked;
// C: is <root>.
class GroupsTest : public ::testing::Test {
 protected:
  GroupsTest() : windows(root.mkdir("WINDOWS") + "/") {}

  void group(const std::string& relative, const std::string& title) {
    fixtures::GroupSpec layout;
    layout.title = title;
    layout.items = {{"Item", "ITEM.EXE", ""}};
    root.write(relative, fixtures::MakeGroupFile(layout));
  }

  void scan(const Lines& lines, const std::map<std::string, std::string>& env = {}) {
    store.IniLines = lines;
    store.IniLinesUpper.clear();
    for (const std::string& l : lines) store.IniLinesUpper.push_back(UpperCase(l));
    test::FakeEnvironment e;
    e.variables = env;
    GroupTitleReader reader(fs, DriveMap::FromEnvironment(e, fs, root.file("WINDOWS")), windows);
    src.clear();
    dst.clear();
    ScanGroups(store, reader, result, src, dst);
    errors = reader.ErrorCounter;
  }

  // Moves the items with these titles from one list to the other.
  static void move(GroupItems& from, GroupItems& to, const std::vector<std::string>& titles) {
    for (const std::string& t : titles) {
      auto it = std::find_if(from.begin(), from.end(), [&](const GroupItem& i) { return i.title == t; });
      ASSERT_NE(it, from.end()) << t;
      to.push_back(*it);
      from.erase(it);
    }
  }

  bool write() {
    SortByTitle(src);
    SortByTitle(dst);
    return WriteGroupLines(store, result, src, dst);
  }

  TempDir root;
  std::string windows;
  HostFileSystem fs;
  IniLineStore store;
  GroupScan result;
  GroupItems src, dst;
  int errors = 0;
};

TEST_F(GroupsTest, SortsUnlockedAndLockedLinesIntoTheTwoLists) {
  group("WINDOWS/A.GRP", "Alpha");
  group("WINDOWS/B.GRP", "Beta");
  group("WINDOWS/C.GRP", "Gamma");
  scan({"[Groups]", "Group1=A.GRP", "Group2=B.GRP", ";[PMWarden]Group3=C.GRP"});
  EXPECT_EQ(titlesOf(src), (Lines{"Alpha", "Beta"}));
  EXPECT_EQ(titlesOf(dst), (Lines{"Gamma"}));
  EXPECT_EQ(result.GroupEntries, (Lines{"1=A.GRP", "2=B.GRP", "3=C.GRP"}));
  EXPECT_EQ(result.GroupTitles, (Lines{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(errors, 0);

  move(src, dst, {"Beta"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines,
            (Lines{"[Groups]", "Group1=A.GRP", ";[PMWarden]Group2=B.GRP", ";[PMWarden]Group3=C.GRP"}));
  EXPECT_EQ(store.IniLinesUpper[2], "GROUP2=B.GRP");  // the search copy is not updated

  // A second apply in the same run writes the same lines again.
  move(dst, src, {"Gamma"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines,
            (Lines{"[Groups]", "Group1=A.GRP", "Group3=C.GRP", ";[PMWarden]Group2=B.GRP"}));
}

TEST_F(GroupsTest, AllLockedListsNothingAsUnlocked) {
  group("WINDOWS/A.GRP", "Alpha");
  group("WINDOWS/B.GRP", "Beta");
  scan({"[Groups]", ";[PMWarden]Group1=A.GRP", ";[PMWarden]Group2=B.GRP", "[Other]", "Group9=A.GRP"});
  EXPECT_TRUE(src.empty());
  EXPECT_EQ(titlesOf(dst), (Lines{"Alpha", "Beta"}));
}

TEST_F(GroupsTest, LowerCaseLineIsFoundAndWrittenBackInTheSystemsSpelling) {
  group("WINDOWS/x.grp", "X");
  scan({"[groups]", "group7=x.grp", ";[pmwarden]group8=x.grp"});
  EXPECT_EQ(titlesOf(src), (Lines{"X"}));
  EXPECT_EQ(titlesOf(dst), (Lines{"X"}));
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines, (Lines{"[groups]", "Group7=x.grp", ";[PMWarden]Group8=x.grp"}));
}

TEST_F(GroupsTest, UnreadableGroupFilesGetNumberedErrorTitles) {
  group("WINDOWS/A.GRP", "Alpha");
  root.write("WINDOWS/SHORT.GRP", "PMCC");
  root.mkdir("WINDOWS/DIR.GRP");  // a folder of that name: no file to read
  scan({"[Groups]", "Group1=C:\\WINDOWS\\OLD.GRP", "Group2=A.GRP", "Group3=C:\\X.GRP",
        ";[PMWarden]Group4=DIR.GRP", ";[PMWarden]Group5=E:\\NOTMAPPED.GRP"});
  EXPECT_EQ(titlesOf(src), (Lines{"[ERROR1] - C:\\WINDOWS\\OLD.GRP", "Alpha", "[ERROR2] - C:\\X.GRP"}));
  EXPECT_EQ(titlesOf(dst), (Lines{"[ERROR3] - DIR.GRP", "[ERROR4] - E:\\NOTMAPPED.GRP"}));
  EXPECT_EQ(errors, 4);

  // Their lines are written back unchanged apart from the prefix.
  move(dst, src, {"[ERROR3] - DIR.GRP"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines[4], "Group4=DIR.GRP");
  EXPECT_EQ(store.IniLines[5], ";[PMWarden]Group5=E:\\NOTMAPPED.GRP");

  // Scanned again by the same reader, on the lines as they are now while
  // the mirror still shows the old ones: the numbering starts afresh, and
  // each line is read from itself (the old locked prefix is longer than
  // the new line, and once ended the program).
  GroupTitleReader reader(fs, DriveMap::FromEnvironment(test::FakeEnvironment{}, fs, root.file("WINDOWS")),
                          windows);
  reader.ErrorCounter = 7;
  GroupScan again;
  GroupItems use, lock;
  ScanGroups(store, reader, again, use, lock);
  EXPECT_EQ(titlesOf(use), (Lines{"Alpha", "[ERROR1] - C:\\WINDOWS\\OLD.GRP", "[ERROR2] - C:\\X.GRP",
                                  "[ERROR3] - DIR.GRP"}));
  EXPECT_EQ(titlesOf(lock), (Lines{"[ERROR4] - E:\\NOTMAPPED.GRP"}));
  EXPECT_EQ(again.GroupEntries[3], "4=DIR.GRP");
}

// Reading a title needs read access only: a group file without a write
// bit (the files of shared groups, made read-only on purpose) is listed
// under its title, and its line moves between the lists like any other.
// The file itself is never written.
TEST_F(GroupsTest, ReadOnlyGroupFilesAreListedUnderTheirTitles) {
  struct Case {
    const char* file;
    unsigned mode;
    const char* title;
  } cases[] = {{"RO.GRP", 0444, "Read Only"}, {"OWNER.GRP", 0400, "Owner Reads"}, {"RX.GRP", 0555, "Read And Run"}};
  Lines lines = {"[Groups]"};
  int n = 0;
  for (const Case& c : cases) {
    group(std::string("WINDOWS/") + c.file, c.title);
    test::SetHostMode(root.file(std::string("WINDOWS/") + c.file), c.mode);
    lines.push_back("Group" + std::to_string(++n) + "=C:\\WINDOWS\\" + c.file);
  }
  const std::string before = root.read("WINDOWS/RO.GRP");
  scan(lines);
  EXPECT_EQ(titlesOf(src), (Lines{"Read Only", "Owner Reads", "Read And Run"}));
  EXPECT_EQ(errors, 0);

  move(src, dst, {"Owner Reads"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines, (Lines{"[Groups]", "Group3=C:\\WINDOWS\\RX.GRP", "Group1=C:\\WINDOWS\\RO.GRP",
                                   ";[PMWarden]Group2=C:\\WINDOWS\\OWNER.GRP"}));
  EXPECT_EQ(root.read("WINDOWS/RO.GRP"), before);
  EXPECT_EQ(test::HostMode(root.file("WINDOWS/RO.GRP")), 0444u);
}

TEST_F(GroupsTest, TitleReadingRules) {
  root.write("WINDOWS/LONG.GRP", fixtures::MakeGroupFileWithRawTitle(std::string(300, 'T')));
  std::string headerOnly(24, '\0');
  headerOnly[22] = 0x10;  // title offset 16, inside the 24 bytes: "" after the NUL there
  headerOnly.replace(16, 3, "Hi\0", 3);
  root.write("WINDOWS/TINY.GRP", headerOnly);
  group("WINDOWS/ACCENT.GRP", "Caf\xe9 & Spiele");
  scan({"[Groups]", "Group1=LONG.GRP", "Group2=TINY.GRP", "Group3=ACCENT.GRP"});
  EXPECT_EQ(titlesOf(src), (Lines{std::string(254, 'T'), "Hi", "Caf\xe9 & Spiele"}));
}

TEST_F(GroupsTest, DosPathsReachTheirFilesThroughTheDriveMap) {
  group("WINDOWS/games.grp", "Games");
  group("apps/Word.grp", "Word");
  group("dcd/APPS/WORD.GRP", "Word on D");
  scan({"[Groups]", "Group1=C:\\WINDOWS\\GAMES.GRP", "Group2=games.grp", "Group3=D:\\APPS\\WORD.GRP",
        "Group4=c:\\APPS\\word.grp"});
  EXPECT_EQ(titlesOf(src), (Lines{"Games", "Games", "[ERROR1] - D:\\APPS\\WORD.GRP", "Word"}));

  scan({"[Groups]", "Group3=D:\\APPS\\WORD.GRP"},
       {{"PMWARDEN_DRIVES", "C=" + root.path() + ";D=" + root.file("dcd")}});
  EXPECT_EQ(titlesOf(src), (Lines{"Word on D"}));
}

TEST_F(GroupsTest, GroupsWithEqualTitlesKeepTheirOwnLines) {
  group("WINDOWS/A.GRP", "Games");
  group("WINDOWS/B.GRP", "GAMES");
  group("WINDOWS/C.GRP", "Main");
  scan({"[Groups]", "Group1=A.GRP", "Group2=B.GRP", "Group3=C.GRP"});
  move(src, dst, {"GAMES"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines,
            (Lines{"[Groups]", "Group1=A.GRP", "Group3=C.GRP", ";[PMWarden]Group2=B.GRP"}));
}

TEST_F(GroupsTest, OtherLinesOfTheSectionAreNeverLostOrOverwritten) {
  group("WINDOWS/A.GRP", "Alpha");
  group("WINDOWS/B.GRP", "Beta");
  group("WINDOWS/C.GRP", "Gamma");
  scan({"[Groups]", "; my groups", "Group2=B.GRP", "", "Startup=Beta", "Group1=A.GRP",
        ";[PMWarden]Group3=C.GRP", "GroupWithoutValue", "", "[Settings]", "Group4=A.GRP"});
  EXPECT_EQ(titlesOf(src), (Lines{"Beta", "Alpha"}));
  EXPECT_EQ(titlesOf(dst), (Lines{"Gamma"}));
  move(dst, src, {"Gamma"});
  move(src, dst, {"Alpha"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines,
            (Lines{"[Groups]", "; my groups", "Group2=B.GRP", "", "Startup=Beta", "Group3=C.GRP",
                   ";[PMWarden]Group1=A.GRP", "GroupWithoutValue", "", "[Settings]", "Group4=A.GRP"}));
}

// A line is a group's when Program Manager loads a group from it: its key,
// blanks around it no part of it, is "Group" and the number as Program
// Manager spells it when it looks a group up ("Group%d").
TEST_F(GroupsTest, AGroupLineIsOneWhoseKeyIsGroupAndItsNumber) {
  group("WINDOWS/A.GRP", "Alpha");
  struct Case {
    std::string line;
    std::string entry;  // "" when the line is no group's
    bool locked;
    bool noGroup;  // a key beginning with "Group" that names no group
  } cases[] = {
      {"Group1=A.GRP", "1=A.GRP", false, false},
      {"  Group1  = A.GRP", "1  = A.GRP", false, false},
      {"\tgroup12\t=A.GRP", "12\t=A.GRP", false, false},
      {"Group5\t=\tA.GRP\t", "5\t=\tA.GRP\t", false, false},  // tabs around the path too
      {"Group0=A.GRP", "0=A.GRP", false, false},
      {";[PMWarden]Group1=A.GRP", "1=A.GRP", true, false},
      {";[pmwarden]  Group1 = A.GRP", "1 = A.GRP", true, false},
      {"Group01=A.GRP", "", false, true},
      {";[PMWarden]Group01=A.GRP", "", false, true},
      {"GroupA=A.GRP", "", false, true},
      {"Group 1=A.GRP", "", false, true},
      {"Group=A.GRP", "", false, true},
      {"Group1234567890=A.GRP", "", false, true},
      {"Group1", "", false, false},
      {";Group1=A.GRP", "", false, false},
      {"; Group1=A.GRP", "", false, false},
      {"X=Group1=A.GRP", "", false, false},
      {"MyGroup1=A.GRP", "", false, false},
  };
  for (const Case& c : cases) {
    scan({"[Groups]", c.line});
    EXPECT_EQ(result.GroupEntries, c.entry.empty() ? Lines{} : Lines{c.entry}) << c.line;
    EXPECT_EQ(src.size(), !c.entry.empty() && !c.locked ? 1u : 0u) << c.line;
    EXPECT_EQ(dst.size(), !c.entry.empty() && c.locked ? 1u : 0u) << c.line;
    if (!c.entry.empty()) EXPECT_EQ(result.GroupTitles, Lines{"Alpha"}) << c.line;
    EXPECT_EQ(result.noGroupLines, c.noGroup ? std::vector<size_t>{1} : std::vector<size_t>{}) << c.line;
  }
}

// The section is found and ended as every header is read: blanks around
// a header or its name are no part of it.
TEST_F(GroupsTest, TheGroupsSectionRunsFromItsHeaderToTheNextAsHeadersAreRead) {
  group("WINDOWS/A.GRP", "Alpha");
  group("WINDOWS/B.GRP", "Beta");
  scan({"[Settings]", "Group2=B.GRP", " [ groups ] ", "Group1=A.GRP", "\t[Other]", "Group2=B.GRP"});
  EXPECT_EQ(titlesOf(src), (Lines{"Alpha"}));
  EXPECT_EQ(result.GroupEntries, (Lines{"1=A.GRP"}));
}

// A line that is no group's stays as it is and in its place; a group
// line with blanks before its key is written without them, the rest of
// it as read.
TEST_F(GroupsTest, LinesThatAreNoGroupsAreKeptAndBlanksBeforeAKeyGo) {
  group("WINDOWS/A.GRP", "Alpha");
  group("WINDOWS/B.GRP", "Beta");
  scan({"[Groups]", "  Group1  = A.GRP", "Group01=B.GRP", "Group2=B.GRP"});
  EXPECT_EQ(titlesOf(src), (Lines{"Alpha", "Beta"}));
  move(src, dst, {"Alpha"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines, (Lines{"[Groups]", "Group2=B.GRP", "Group01=B.GRP", ";[PMWarden]Group1  = A.GRP"}));
}

TEST_F(GroupsTest, UnlockedLineAfterTheLockedOnesIsListedAndCanBeLocked) {
  group("WINDOWS/A.GRP", "Alpha");
  group("WINDOWS/B.GRP", "Beta");
  group("WINDOWS/NEW.GRP", "New Group");
  scan({"[Groups]", "Group1=A.GRP", ";[PMWarden]Group2=B.GRP", "Group3=NEW.GRP"});
  EXPECT_EQ(titlesOf(src), (Lines{"Alpha", "New Group"}));
  EXPECT_EQ(titlesOf(dst), (Lines{"Beta"}));
  move(src, dst, {"New Group"});
  ASSERT_TRUE(write());
  EXPECT_EQ(store.IniLines,
            (Lines{"[Groups]", "Group1=A.GRP", ";[PMWarden]Group2=B.GRP", ";[PMWarden]Group3=NEW.GRP"}));
}

TEST_F(GroupsTest, InconsistentListsWriteNothing) {
  group("WINDOWS/A.GRP", "Alpha");
  group("WINDOWS/B.GRP", "Beta");
  scan({"[Groups]", "Group1=A.GRP", "Group2=B.GRP"});
  const Lines before = store.IniLines;
  GroupItems twice = {src[0], src[0]};
  EXPECT_FALSE(WriteGroupLines(store, result, twice, {}));
  EXPECT_FALSE(WriteGroupLines(store, result, {src[0]}, {}));
  EXPECT_FALSE(WriteGroupLines(store, result, src, {GroupItem{"Ghost", 9}}));
  EXPECT_EQ(store.IniLines, before);
}

TEST_F(GroupsTest, NoGroupsSectionListsNothing) {
  scan({"[Settings]", "Group1=A.GRP"});
  EXPECT_TRUE(src.empty());
  EXPECT_TRUE(dst.empty());
  EXPECT_TRUE(write());
}

// The order of a sorted list box: bytes compared in upper case (a to z
// only) and unsigned, a title before the longer ones it begins, equal
// titles in the order they came, whether or not the list was in order.
TEST(SortByTitle, OrdersAsASortedListBoxDoes) {
  auto entries = [](const GroupItems& items) {
    std::vector<size_t> out;
    for (const GroupItem& i : items) out.push_back(i.entry);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::string> titles;
    std::vector<size_t> order;  // the entries (indexes of titles) sorted
  } cases[] = {
      {"in order", {"Accessories", "games", "Main"}, {0, 1, 2}},
      {"reversed", {"Main", "games", "Accessories"}, {2, 1, 0}},
      {"equal but for case, in order", {"main", "MAIN", "Main"}, {0, 1, 2}},
      {"equal but for case, among others", {"Zed", "main", "Apps", "MAIN"}, {2, 1, 3, 0}},
      {"a title before longer ones it begins", {"Main Extra", "main", "Main 2"}, {1, 2, 0}},
      {"bytes above 127 after every letter", {"\xe9t\xe9", "Zoo", "\xc9T\xc9"}, {1, 2, 0}},
      {"only a to z change case", {"\xe9", "\xc9", "_", "z"}, {3, 2, 1, 0}},
      // In order byte for byte, but not as the list box has it.
      {"upper before lower", {"B", "a"}, {1, 0}},
      {"a high byte first", {"\xc9", "Zoo"}, {1, 0}},
      {"the longer first", {"Main 2", "Main"}, {1, 0}},
  };
  for (const Case& c : cases) {
    GroupItems items;
    for (size_t i = 0; i < c.titles.size(); ++i) items.push_back({c.titles[i], i});
    SortByTitle(items);
    EXPECT_EQ(entries(items), c.order) << c.name;
  }
}

// Enough groups for the files to be read on several threads: the titles,
// their error numbers and the verdicts come as reading one path after
// another gives them, whatever each file is.
TEST(GroupTitleRead, ManyReadTogetherGiveWhatOneAfterAnotherGives) {
  TempDir root;
  HostFileSystem fs;
  test::FakeEnvironment env;
  const std::string windows = root.mkdir("WINDOWS") + "/";
  std::vector<std::string> paths;
  for (int i = 0; i < 600; ++i) {
    const std::string n = std::to_string(i);
    fixtures::GroupSpec layout;
    layout.title = "Group " + n;
    switch (i % 6) {
      case 0: root.write("WINDOWS/G" + n + ".GRP", fixtures::MakeGroupFile(layout)); break;
      case 1: root.write("WINDOWS/g" + n + ".grp", fixtures::MakeGroupFile(layout)); break;  // looked up
      case 2: break;                                                                          // missing
      case 3: test::SetHostMode(root.write("WINDOWS/G" + n + ".GRP", fixtures::MakeGroupFile(layout)), 0444); break;
      case 4: root.write("WINDOWS/G" + n + ".GRP", "PMCC" + std::string(i % 30, 'x')); break;
      case 5: break;
    }
    paths.push_back(i % 6 == 5 ? "E:\\G" + n + ".GRP" : "C:\\WINDOWS\\G" + n + ".GRP");
  }
  auto reader = [&] {
    GroupTitleReader r(fs, DriveMap::FromEnvironment(env, fs, root.file("WINDOWS")), windows);
    r.KeepShapes = true;
    return r;
  };
  GroupTitleReader together = reader(), oneByOne = reader();
  const std::vector<std::string> titles = together.ReadGroupTitles(paths);
  ASSERT_EQ(titles.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(titles[i], oneByOne.ReadGroupTitle(paths[i])) << paths[i];
  EXPECT_EQ(together.Shapes, oneByOne.Shapes);
  EXPECT_EQ(together.ErrorCounter, oneByOne.ErrorCounter);
  EXPECT_EQ(together.ErrorCounter, 200);
  EXPECT_EQ(titles[1], "Group 1");
  EXPECT_EQ(titles[2], "[ERROR1] - C:\\WINDOWS\\G2.GRP");
  EXPECT_EQ(titles[3], "Group 3");  // read-only, and read all the same
}

}  // namespace
}  // namespace pmw

namespace pmw {
namespace {

// A title as two separate reads into one buffer give it: 597 bytes from
// the start, then 597 from the title's offset, bytes not reached keeping
// what the first read put there.
std::string titleByTwoReads(const std::string& file) {
  char buffer[kTitleBufferSize] = {};
  std::memcpy(buffer, file.data(), std::min(file.size(), kTitleBufferSize));
  const size_t offset = static_cast<unsigned char>(buffer[22]) | static_cast<unsigned char>(buffer[23]) << 8;
  if (offset < file.size())
    std::memcpy(buffer, file.data() + offset, std::min(file.size() - offset, kTitleBufferSize));
  const char* end = static_cast<const char*>(std::memchr(buffer, '\0', kMaxTitleLength));
  return std::string(buffer, end ? static_cast<size_t>(end - buffer) : kMaxTitleLength);
}

// Group files of every odd shape, read with one open: the title as two
// reads give it, and, when asked, the same verdict as a read of the
// whole file.
TEST(GroupTitleRead, OneOpenGivesWhatTwoReadsAndAWholeReadGive) {
  auto header = [](size_t offset, size_t size, const std::string& at, char fill = 'x') {
    std::string f(size, fill);
    f.replace(0, 4, "PMCC");
    f[22] = static_cast<char>(offset & 0xFF);
    f[23] = static_cast<char>(offset >> 8);
    if (offset < size) f.replace(offset, std::min(at.size(), size - offset), at.substr(0, size - offset));
    return f;
  };
  fixtures::GroupSpec layout;
  layout.title = "Main";
  const std::vector<std::pair<const char*, std::string>> files = {
      {"made by the generator", fixtures::MakeGroupFile(layout)},
      {"title early, file long", header(40, 4000, std::string("Early") + '\0')},
      {"title past the first read", header(900, 4000, std::string("Late") + '\0')},
      {"title straddling the first read", header(500, 4000, std::string(120, 'S') + '\0')},
      {"title at the very end", header(1990, 2000, std::string("End") + '\0')},
      {"title running off the end", header(1990, 2000, std::string(10, 'R'))},
      // The second read reaches the end: what lies after it in the buffer
      // (a NUL among it) is the first read's, not the file's.
      {"title late, running off the end",
       header(3840, 4000, std::string(160, 'T')).replace(300, 1, 1, '\0')},
      {"title longer than any, file long", header(60, 5000, "")},
      {"title offset past the end", header(3000, 700, "")},
      {"short file, title inside", header(30, 100, std::string("Tiny") + '\0')},
      {"short file, title off its end", header(95, 100, "")},
      {"cut short", std::string("PMCC") + std::string(10, '\0')},
      {"not a group file", std::string(800, 'z')},
      {"empty", ""},
  };
  TempDir root;
  HostFileSystem fs;
  test::FakeEnvironment env;
  const std::string windows = root.mkdir("WINDOWS") + "/";
  GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, root.file("WINDOWS")), windows);
  reader.KeepShapes = true;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    const std::string name = "G" + std::to_string(i) + ".GRP";
    root.write("WINDOWS/" + name, files[i].second);
    EXPECT_EQ(reader.ReadGroupTitle("C:\\WINDOWS\\" + name), titleByTwoReads(files[i].second));
    ASSERT_EQ(reader.Shapes.size(), i + 1);
    EXPECT_EQ(reader.Shapes.back(), WhyNoGroupFile(fs, root.file("WINDOWS/" + name)));
  }
  // Named in another case than the file's, or by another way to it:
  // looked up, read the same.
  root.write("WINDOWS/lower.grp", files[0].second);
  root.write("TOP.GRP", files[0].second);
  for (const char* name : {"C:\\WINDOWS\\LOWER.GRP", "c:\\windows\\lower.grp", "  LOWER.GRP ",
                           "C:\\WINDOWS\\..\\WINDOWS\\LOWER.GRP", "C:\\windows\\.\\Lower.Grp", "C:/WINDOWS/lower.grp",
                           "C:TOP.GRP", "\\TOP.GRP", "..\\TOP.GRP"})
    EXPECT_EQ(reader.ReadGroupTitle(name), "Main") << name;
  EXPECT_EQ(reader.ErrorCounter, 0);
  EXPECT_TRUE(reader.ReadGroupTitle("C:\\WINDOWS\\NONE.GRP").starts_with("[ERROR1]"));
}

// A host file system whose open runs out of memory on one file.
class OutOfMemoryOn : public HostFileSystem {
 public:
  explicit OutOfMemoryOn(std::string name) : name_(std::move(name)) {}
  std::unique_ptr<DosFile> open(const std::string& path, OpenMode mode, size_t recordSize,
                                std::string* err) override {
    if (path.ends_with(name_)) throw std::bad_alloc();
    return HostFileSystem::open(path, mode, recordSize, err);
  }

 private:
  std::string name_;
};

// A failure while the group files are read reaches the caller (the
// windows report it), however many groups there are.
TEST(GroupTitleRead, AnExceptionWhileReadingReachesTheCaller) {
  for (const char* failing : {"/G0.GRP", "/G299.GRP"}) {
    SCOPED_TRACE(failing);
    TempDir root;
    OutOfMemoryOn fs(failing);
    test::FakeEnvironment env;
    const std::string windows = root.mkdir("WINDOWS") + "/";
    IniLineStore store;
    store.IniLines = {"[Groups]"};
    for (int i = 0; i < 300; ++i) {
      fixtures::GroupSpec layout;
      layout.title = "Group " + std::to_string(i);
      root.write("WINDOWS/G" + std::to_string(i) + ".GRP", fixtures::MakeGroupFile(layout));
      store.IniLines.push_back("Group" + std::to_string(i + 1) + "=C:\\WINDOWS\\G" + std::to_string(i) + ".GRP");
    }
    for (const std::string& l : store.IniLines) store.IniLinesUpper.push_back(UpperCase(l));
    GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, root.file("WINDOWS")), windows);
    GroupScan scan;
    GroupItems use, lock;
    EXPECT_THROW(ScanGroups(store, reader, scan, use, lock), std::bad_alloc);
  }
}

// A file that many lines name is opened once, and read only as far as
// its header and title go, whatever its size: a huge file that is no
// group file (a sparse one, 64 MB of zeros) and one whose title never
// ends cost a handful of small reads, as a sound group file does.
TEST(GroupTitleRead, AFileIsReadOnceAndOnlyAsFarAsItsTitle) {
  TempDir root;
  HostFileSystem host;
  test::FaultyFileSystem fs(host);
  test::FakeEnvironment env;
  const std::string windows = root.mkdir("WINDOWS") + "/";
  fixtures::GroupSpec layout;
  layout.title = "Main";
  root.write("WINDOWS/MAIN.GRP", fixtures::MakeGroupFile(layout));
  std::string endless(4096, 'x');
  endless.replace(0, 4, "PMCC");
  endless[22] = 30;
  endless[23] = 0;
  root.write("WINDOWS/ENDLESS.GRP", endless);
  ASSERT_EQ(::truncate(root.write("WINDOWS/HUGE.GRP", "").c_str(), 64 << 20), 0);
  struct Case {
    const char* name;
    std::string title;
    std::string shape;
  } cases[] = {
      {"MAIN.GRP", "Main", ""},
      {"HUGE.GRP", "", "it does not begin with PMCC: it is no group file"},
      {"MISSING.GRP", "[ERROR1] - C:\\WINDOWS\\MISSING.GRP", ""},
      {"ENDLESS.GRP", std::string(254, 'x'), "its title does not end within 597 bytes: it is no group file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, root.file("WINDOWS")), windows);
    reader.KeepShapes = true;
    const std::vector<std::string> paths(200, std::string("C:\\WINDOWS\\") + c.name);
    const size_t before = fs.log().size();
    const std::vector<std::string> titles = reader.ReadGroupTitles(paths);
    const std::vector<std::string> done(fs.log().begin() + static_cast<long>(before), fs.log().end());
    EXPECT_EQ(std::count(done.begin(), done.end(), "open"), 1);
    EXPECT_LE(std::count(done.begin(), done.end(), "read"), 3);
    ASSERT_EQ(titles.size(), 200u);
    EXPECT_EQ(reader.Shapes.size(), 200u);
    EXPECT_EQ(reader.Shapes.front(), c.shape);
    EXPECT_EQ(reader.Shapes.back(), c.shape);
    EXPECT_EQ(titles.front(), c.title);
    // Each line still gets its own title, and each unreadable one its own number.
    if (c.title.starts_with("[ERROR")) EXPECT_EQ(titles.back(), "[ERROR200] - C:\\WINDOWS\\MISSING.GRP");
    else EXPECT_EQ(titles.back(), c.title);
  }
}

}  // namespace
}  // namespace pmw
