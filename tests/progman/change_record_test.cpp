// The record of changes: what a change is told as, its JSON line both
// ways, the times it takes, and the file's bound, mode and failures.
#include "progman/change_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/file_services.h"
#include "progman/ini_lines.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {

namespace {

// Groups 1 and 2 are active here, while Group3 is already locked: its line stands as a comment
// behind the ";[PMWarden]" mark. Three restrictions have no line at all, yet the expected arrays
// hold 0 for them.
const std::vector<std::string> kBefore = {
    "[Settings]", "SaveSettings=1", "[Groups]", "Group1=C:\\WINDOWS\\MAIN.GRP",
    ";[PMWarden]Group3=C:\\WINDOWS\\GAMES.GRP", "Group2=C:\\WINDOWS\\ACCESSOR.GRP",
    "[Restrictions]", "NoRun=0", "EditLevel=1"};

}  // namespace

// Each case compares kBefore with another set of lines. A group counts as locked when its line
// gains the ";[PMWarden]" mark, and as unlocked when it loses the mark but stays. In the third
// case Group3's line is gone altogether, so neither list names it.
TEST(ChangeRecord, AChangeIsToldByTheLinesBeforeAndAfter) {
  HostFileSystem fs;
  GroupScan titles;
  titles.GroupEntries = {"1=C:\\WINDOWS\\MAIN.GRP", "2=C:\\WINDOWS\\ACCESSOR.GRP"};
  // Titles pair with GroupEntries by position. Group3 has no entry, which forces the fallback to
  // its key in the second case.
  titles.GroupTitles = {"Main", "Acc\xe8s"};
  struct Case {
    const char* name;
    std::vector<std::string> after;
    std::vector<std::string> locked, unlocked;
    // The order is NoRun, NoClose, NoSaveSettings, NoFileMenu, EditLevel, so {1, 0, 0, 0, 4} means
    // NoRun=1 and EditLevel=4.
    std::array<int, kRestrictionCount> restrictions;
    bool saveSettings;
  };
  const Case cases[] = {
      {"nothing", kBefore, {}, {}, {0, 0, 0, 0, 1}, true},
      {"lock and unlock",
       {"[Settings]", "SaveSettings=1", "[Groups]", ";[PMWarden]Group1=C:\\WINDOWS\\MAIN.GRP",
        "Group3=C:\\WINDOWS\\GAMES.GRP", ";[PMWarden]Group2=C:\\WINDOWS\\ACCESSOR.GRP",
        "[Restrictions]", "NoRun=0", "EditLevel=1"},
       {"Main", "Acc\xe8s"},
       {"Group3"},  // no title known: its key
       {0, 0, 0, 0, 1},
       true},
      {"restrictions and Save Settings; a group line gone is no unlock",
       {"[Settings]", "SaveSettings=0", "[Groups]", "Group1=C:\\WINDOWS\\MAIN.GRP",
        "Group2=C:\\WINDOWS\\ACCESSOR.GRP", "[Restrictions]", "NoRun=1", "EditLevel=4"},
       {},
       {},
       {1, 0, 0, 0, 4},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restrictions and Save Settings are read from the two sets of lines, but the protection
    // states come from the caller and must arrive in the entry unchanged.
    const ChangeRecordEntry e = DescribeChange(fs, kBefore, c.after, &titles, Protection::Off, Protection::On);
    EXPECT_EQ(e.locked, c.locked);
    EXPECT_EQ(e.unlocked, c.unlocked);
    EXPECT_EQ(e.restrictionsBefore, (std::array<int, kRestrictionCount>{0, 0, 0, 0, 1}));
    EXPECT_EQ(e.restrictionsAfter, c.restrictions);
    EXPECT_EQ(e.saveSettingsBefore, std::optional<bool>(true));
    EXPECT_EQ(e.saveSettingsAfter, std::optional<bool>(c.saveSettings));
    EXPECT_EQ(e.protectionBefore, Protection::Off);
    EXPECT_EQ(e.protectionAfter, Protection::On);
  }
}

TEST(ChangeRecord, AnEntryIsOneJsonLineAndReadsBack) {
  ChangeRecordEntry e;
  e.time = "2026-12-25T14:47:27Z";
  e.program = "watch";
  // The quotes and the line break must be escaped, since a raw line break would split the entry
  // over two lines of the record.
  e.command = "lock \"Ga\nmes\"";
  e.uid = 1000;
  e.user = "ann";
  e.windowsDirectory = "/home/ann/WINDOWS/";
  // The single byte E8 has to come out as the UTF-8 pair C3 A8, because JSON text is Unicode.
  e.locked = {"Acc\xe8s", "Main"};
  e.unlocked = {"Games"};
  e.restrictionsBefore = std::array<int, kRestrictionCount>{0, 0, 0, 0, 1};
  e.restrictionsAfter = std::array<int, kRestrictionCount>{1, 0, 1, 0, 4};
  e.protectionBefore = Protection::Half;
  e.protectionAfter = Protection::On;
  e.saveSettingsBefore = true;
  e.saveSettingsAfter = false;
  e.outcome = "written";
  const std::string line = ChangeRecordJson(e);
  EXPECT_EQ(line,
            "{\"time\": \"2026-12-25T14:47:27Z\", \"event\": \"change\", \"program\": \"watch\", "
            "\"command\": \"lock \\\"Ga\\nmes\\\"\", \"uid\": 1000, \"user\": \"ann\", "
            "\"windowsDirectory\": \"/home/ann/WINDOWS/\", \"locked\": [\"Acc\xc3\xa8s\", \"Main\"], "
            "\"unlocked\": [\"Games\"], \"restrictionsBefore\": {\"NoRun\": 0, \"NoClose\": 0, "
            "\"NoSaveSettings\": 0, \"NoFileMenu\": 0, \"EditLevel\": 1}, \"restrictionsAfter\": "
            "{\"NoRun\": 1, \"NoClose\": 0, \"NoSaveSettings\": 1, \"NoFileMenu\": 0, \"EditLevel\": 4}, "
            "\"protectionBefore\": \"half\", \"protectionAfter\": \"on\", \"saveSettingsBefore\": true, "
            "\"saveSettingsAfter\": false, \"outcome\": \"written\"}");
  ChangeRecordEntry back;
  ASSERT_TRUE(ParseChangeRecordJson(line, &back));
  // Writing the parsed entry again must give the same bytes, which also shows that the accented
  // title isn't converted a second time.
  EXPECT_EQ(ChangeRecordJson(back), line);
  // The summary names just the restrictions that differ: NoClose and NoFileMenu are 0 on both
  // sides and stay out. The line break in the command stays escaped, so the summary is one line
  // too.
  EXPECT_EQ(ChangeRecordSummary(back),
            "change: watch lock \"Ga\\nmes\" by ann (uid 1000) in /home/ann/WINDOWS/: locked "
            "\"Acc\xc3\xa8s\", \"Main\"; unlocked \"Games\"; NoRun 0 -> 1, NoSaveSettings 0 -> 1, "
            "EditLevel 1 -> 4; protection half -> on; Save Settings on -> off; written");
  // A lab's thousands of titles: the first twenty, and how many more.
  e.locked.clear();
  for (int i = 1; i <= 25; ++i) e.locked.push_back("G" + std::to_string(i));
  // With no unlocked groups, the restrictions follow the shortened list directly, as the search
  // for "and 5 more; NoRun" expects.
  e.unlocked.clear();
  const std::string many = ChangeRecordSummary(e);
  EXPECT_NE(many.find("locked \"G1\", \"G2\", "), std::string::npos) << many;
  EXPECT_NE(many.find(", \"G20\" and 5 more; NoRun 0 -> 1"), std::string::npos) << many;
  EXPECT_EQ(many.find("\"G21\""), std::string::npos);
  // Shortening is for the summary alone; the JSON keeps all 25 titles, "G25" closing the array.
  EXPECT_NE(ChangeRecordJson(e).find("\"G25\"]"), std::string::npos);
  // What a watch would not take reads back as such.
  ChangeRecordEntry refusal;
  // Directory, lists, restrictions, protection and Save Settings are left unset, and the JSON must
  // omit their keys rather than write empty values. The uid of 0 is a real value and is still
  // written.
  refusal.time = "2026-12-25T15:00:00Z";
  refusal.event = ChangeEvent::Refusal;
  refusal.program = "watch";
  refusal.command = "watch /etc/pmwarden/lab.profile";
  refusal.uid = 0;
  refusal.user = "root";
  refusal.outcome = "profile refused: NoRun=7";
  const std::string refused = ChangeRecordJson(refusal);
  EXPECT_EQ(refused,
            "{\"time\": \"2026-12-25T15:00:00Z\", \"event\": \"refused\", \"program\": \"watch\", "
            "\"command\": \"watch /etc/pmwarden/lab.profile\", \"uid\": 0, \"user\": \"root\", "
            "\"outcome\": \"profile refused: NoRun=7\"}");
  ASSERT_TRUE(ParseChangeRecordJson(refused, &back));
  EXPECT_EQ(back.event, ChangeEvent::Refusal);
  EXPECT_EQ(ChangeRecordSummary(back),
            "refused: watch watch /etc/pmwarden/lab.profile by root (uid 0): profile refused: NoRun=7");
  // Rejected in turn: no text, an object without keys, an array, a missing event, an unknown
  // event, an object left open, and text after the closing brace.
  for (const char* bad : {"", "{}", "[1]", "{\"time\": \"x\"}", "{\"time\": \"x\", \"event\": \"other\"}",
                          "{\"time\": \"x\", \"event\": \"change\"", "{\"time\": \"x\", \"event\": \"change\"} x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseChangeRecordJson(bad, &back));
  }
}

TEST(ChangeRecord, TimesAsIso8601) {
  struct Case {
    const char* text;
    bool valid;
    int64_t seconds;
  };
  // A time without a zone is taken as UTC, missing seconds as 0, and a date alone as midnight. An
  // offset is subtracted: 15:47:27+01:00 is 14:47:27 UTC. Without its seconds, 14:47 comes 27
  // lower, at 1798210020.
  for (const Case& c : {Case{"1970-01-01", true, 0}, Case{"2026-12-25T14:47:27Z", true, 1798210047},
                        Case{"2026-12-25T14:47:27", true, 1798210047},
                        Case{"2026-12-25T15:47:27+01:00", true, 1798210047},
                        Case{"2026-12-25T09:47:27-05:00", true, 1798210047},
                        Case{"2026-12-25 14:47", true, 1798210020}, Case{"2024-02-29", true, 1709164800},
                        Case{"2026-02-29", false, 0}, Case{"2026-12-25T24:00Z", false, 0},
                        Case{"2026-12-25T14:47:27ZZ", false, 0}, Case{"2026-12-25T14", false, 0},
                        Case{"26-12-25", false, 0}, Case{"2026-12-25T14:47+0100", false, 0},
                        Case{"", false, 0}}) {
    SCOPED_TRACE(c.text);
    int64_t seconds = -1;
    EXPECT_EQ(ParseIsoTime(c.text, &seconds), c.valid);
    // The seconds of a refused text are not checked, so the zeros in those cases mean nothing.
    if (c.valid) EXPECT_EQ(seconds, c.seconds);
  }
  EXPECT_EQ(IsoTime(1798210047), "2026-12-25T14:47:27Z");
}

class ChangeRecordFileTest : public ::testing::Test {
 protected:
  ChangeRecordFileTest() : windowsDir(root.mkdir("WINDOWS") + "/") {
    root.write("WINDOWS/PROGMAN.INI", "[Groups]\r\n");
  }
  // The uid is not set here, yet the written line is expected to carry that of the running
  // process.
  ChangeRecordEntry entry(const std::string& command) {
    ChangeRecordEntry e;
    e.program = "pmwarden-ctl";
    e.command = command;
    e.windowsDirectory = windowsDir;
    return e;
  }
  // Must stay declared before windowsDir: members are initialized in the order of declaration, and
  // windowsDir is built from root.
  test::TempDir root;
  std::string windowsDir;
  HostFileSystem fs;
  test::RecordingSystemLog log;
};

TEST_F(ChangeRecordFileTest, EachEntryIsALineOfAFileItsOwnerAloneReads) {
  std::string err;
  // PMWARDEN.BAK doesn't exist yet, so this first call has to create it along with the file.
  ASSERT_TRUE(RecordChange(entry("lock Main"), fs, log, false, &err)) << err;
  ASSERT_TRUE(RecordChange(entry("unlock Main"), fs, log, false, &err)) << err;
  const std::string text = root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_LT(text.find("\"command\": \"lock Main\""), text.find("\"command\": \"unlock Main\""));
  EXPECT_NE(text.find("\"uid\": " + std::to_string(::getuid())), std::string::npos);
  EXPECT_EQ(test::HostMode(root.file("WINDOWS/PMWARDEN.BAK/CHANGES.LOG")) & 0777, 0600u);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].kind, SystemLogKind::Change);
  // A wrong password goes to the log of authentication.
  ASSERT_TRUE(RecordRefusedPassword("pmwarden", "password", windowsDir, fs, log, &err)) << err;
  EXPECT_EQ(log.lines.back().kind, SystemLogKind::RefusedPassword);
  // Without a Windows directory, the system log alone.
  ChangeRecordEntry none = entry("passwd");
  none.windowsDirectory.clear();
  ASSERT_TRUE(RecordChange(none, fs, log, false, &err));
  EXPECT_EQ(log.lines.size(), 4u);
  const std::string now = root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG");
  // Two changes and the refused password make three lines; the entry without a directory raised
  // only the system log's count, to four.
  EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 3);
}

TEST_F(ChangeRecordFileTest, TheOldestLinesGoFirstWhenTheRecordIsFull) {
  // A record at its bound, of numbered lines of 100 bytes.
  std::string full;
  // The bound is 262144 bytes, so the loop stops after 2621 lines, numbered 0 to 2620. That is
  // 262100 bytes, and the 44 left are too few for a new entry.
  for (int i = 0; full.size() + 100 <= 256 * 1024; ++i) {
    std::string line = "{\"n\": " + std::to_string(i) + "}";
    // Padding to 99 characters plus the line end makes each line exactly 100 bytes, which the size
    // check below relies on.
    full += line + std::string(99 - line.size(), ' ') + "\n";
  }
  root.write("WINDOWS/PMWARDEN.BAK/CHANGES.LOG", full);
  std::string err;
  ASSERT_TRUE(RecordChange(entry("lock Main"), fs, log, false, &err)) << err;
  const std::string text = root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG");
  // Only as many of the oldest lines as the new one needs, whole lines.
  EXPECT_LE(text.size(), 256u * 1024);
  // If one more old line would still have fitted, too many were dropped.
  EXPECT_GT(text.size() + 100, 256u * 1024);
  EXPECT_EQ(text.find("{\"n\": 0}"), std::string::npos);
  // The text must begin at the start of an old line, so none was cut in the middle.
  EXPECT_EQ(text.rfind("{\"n\": ", 0), 0u);
  EXPECT_NE(text.find("{\"n\": 2620}"), std::string::npos);
  // The newest last.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 9), "{\"time\": ");
}

TEST_F(ChangeRecordFileTest, AFailureIsToldAndTheSystemLogHasTheEntry) {
  // PMWARDEN.BAK a file: no record can be made in it.
  root.write("WINDOWS/PMWARDEN.BAK", "");
  std::string err;
  EXPECT_FALSE(RecordChange(entry("lock Main"), fs, log, false, &err));
  // Only the start of the message is compared, as the reason after the colon comes from the failed
  // operation.
  EXPECT_EQ(err.rfind("the record " + windowsDir + "PMWARDEN.BAK/CHANGES.LOG could not be written: ", 0), 0u)
      << err;
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace pmw
