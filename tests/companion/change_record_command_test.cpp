// The record of changes as pmwarden-ctl keeps and shows it: each changing
// command and each wrong password in CHANGES.LOG and in the system log,
// and `log` with its filter.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "companion/companion_fixture.h"
#include "progman/change_record.h"

namespace pmw {

namespace {

// The helpers read CHANGES.LOG afresh from disk at every call, so each one sees what the latest
// run left there. The system log is looked at through systemLog.lines, which keeps growing over
// all the runs of one test.
class ChangeRecordCommandTest : public CompanionTest {
 protected:
  std::string record() const { return root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG"); }
  // Cuts the record at its newlines, which are not kept. A last piece without a newline is
  // dropped: "a\nb\nc" gives a and b. A test that counts lines therefore also requires each entry
  // to be ended properly.
  std::vector<std::string> recordLines() const {
    std::vector<std::string> lines;
    const std::string text = record();
    // The condition sets end before comparing it, so the body has the newline's place at hand; at
    // then moves past it. An empty record ends the loop at once.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
  // ASSERT macros return nothing and so cannot stand in a function with a value. With an empty
  // record or a line that does not parse, the test is marked as failed and goes on with the entry
  // as it then stands.
  ChangeRecordEntry lastEntry() const {
    ChangeRecordEntry entry;
    const std::vector<std::string> lines = recordLines();
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
      EXPECT_TRUE(ParseChangeRecordJson(lines.back(), &entry)) << lines.back();
    }
    return entry;
  }
};


}  // namespace

TEST_F(ChangeRecordCommandTest, EachChangingCommandIsRecordedWithWhoWhatAndWhen) {
  struct Case {
    std::vector<std::string> args;
    std::string command;
    std::vector<std::string> locked, unlocked;
    // The values one after another as digits: NoRun=1 and EditLevel=3 with the three between at 0
    // read "10003". This is unambiguous only while each value has one digit.
    std::string restrictionsAfter;  // NoRun..EditLevel
    std::string protectionAfter;
  };
  // The order matters, since all cases work on the same installation. Unlocking Main needs the
  // first case's lock, and the restrictions set by the third are still expected as "10003" in both
  // protect cases, which do not touch them.
  const Case cases[] = {
      {{"lock", "Main", "Accessories"}, "lock Main Accessories", {"Main", "Accessories"}, {}, "00001", "off"},
      {{"unlock", "Main"}, "unlock Main", {}, {"Main"}, "00001", "off"},
      {{"restrict", "NoRun=1", "EditLevel=3"}, "restrict NoRun=1 EditLevel=3", {}, {}, "10003", "off"},
      {{"protect", "on"}, "protect on", {}, {}, "10003", "on"},
      {{"protect", "off"}, "protect off", {}, {}, "10003", "off"},
  };
  size_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(run(c.args), kCtlDone) << err.str();
    EXPECT_EQ(err.str(), "");
    // Counted up inside the check, once per case: exactly one new line for each command, even
    // where it locks two groups. The system log is held to the same count below.
    ASSERT_EQ(recordLines().size(), ++lines);
    const ChangeRecordEntry e = lastEntry();
    EXPECT_EQ(e.event, ChangeEvent::Change);
    EXPECT_EQ(e.program, "pmwarden-ctl");
    EXPECT_EQ(e.command, c.command);
    EXPECT_EQ(e.uid, static_cast<int64_t>(::getuid()));
    EXPECT_FALSE(e.user.empty());
    EXPECT_EQ(e.windowsDirectory, windowsDir);
    EXPECT_EQ(e.locked, c.locked);
    EXPECT_EQ(e.unlocked, c.unlocked);
    ASSERT_TRUE(e.restrictionsAfter);
    std::string after;
    for (int v : *e.restrictionsAfter) after += std::to_string(v);
    EXPECT_EQ(after, c.restrictionsAfter);
    ASSERT_TRUE(e.protectionAfter);
    EXPECT_EQ(*e.protectionAfter == Protection::On ? "on" : "off", c.protectionAfter);
    EXPECT_EQ(e.outcome, "written");
    int64_t when = 0;
    ASSERT_TRUE(ParseIsoTime(e.time, &when)) << e.time;
    // A minute's leeway, since the clock moves on between the command's writing and this reading.
    EXPECT_LE(std::abs(when - static_cast<int64_t>(std::time(nullptr))), 60);
    // The same change in the system log, as a change.
    ASSERT_EQ(systemLog.lines.size(), lines);
    EXPECT_EQ(systemLog.lines.back().kind, SystemLogKind::Change);
    EXPECT_NE(systemLog.lines.back().text.find("change: pmwarden-ctl " + c.command + " by "),
              std::string::npos)
        << systemLog.lines.back().text;
  }
  // Asked for what is so already: nothing written, nothing recorded.
  ASSERT_EQ(run({"unlock", "Main"}), kCtlDone);
  // lines still stands at the count after the last case, so this run must have added none.
  EXPECT_EQ(recordLines().size(), lines);
  // The record is its owner's alone.
  struct stat st {};
  ASSERT_EQ(::stat(root.file("WINDOWS/PMWARDEN.BAK/CHANGES.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(ChangeRecordCommandTest, SaveSettingsOffAndRestoreAreRecordedToo) {
  std::string text = ini();
  // 14 is the length of "SaveSettings=0". The setting is turned on first because a command that
  // changes nothing leaves no entry, and the entry must show it going from true to false.
  text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
  root.write("WINDOWS/PROGMAN.INI", text);
  ASSERT_EQ(run({"save-settings", "off"}), kCtlDone) << err.str();
  ChangeRecordEntry e = lastEntry();
  EXPECT_EQ(e.command, "save-settings off");
  EXPECT_EQ(e.saveSettingsBefore, std::optional<bool>(true));
  EXPECT_EQ(e.saveSettingsAfter, std::optional<bool>(false));

  // Gives restore something to undo: the backup it goes back to has Main unlocked, so its entry
  // lists Main as unlocked.
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  ASSERT_EQ(run({"restore"}), kCtlDone) << err.str();
  e = lastEntry();
  // rfind with position 0 looks only at the start, so this tests a prefix; the rest of the
  // backup's name is left open.
  EXPECT_EQ(e.command.rfind("restore PROGMAN-", 0), 0u) << e.command;
  EXPECT_EQ(e.unlocked, std::vector<std::string>{"Main"});
  EXPECT_EQ(recordLines().size(), 3u);
  EXPECT_EQ(systemLog.lines.size(), 3u);
}

TEST_F(ChangeRecordCommandTest, AWrongPasswordIsRecordedAndNoPasswordEverIs) {
  setPassword("KEEPER");
  // Two wrong answers and then the right one in small letters, which is accepted for KEEPER. A
  // single run thus leaves three lines: two refusals and the change.
  typed = {"GUESS1", "GUESS2", "keeper"};
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  const std::vector<std::string> lines = recordLines();
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    ChangeRecordEntry e;
    ASSERT_TRUE(ParseChangeRecordJson(lines[i], &e));
    EXPECT_EQ(e.event, ChangeEvent::RefusedPassword);
    EXPECT_EQ(e.program, "pmwarden-ctl");
    // A refusal names the bare command, without the "Main" that the entry of a finished change
    // carries.
    EXPECT_EQ(e.command, "lock");
    EXPECT_EQ(e.uid, static_cast<int64_t>(::getuid()));
    EXPECT_EQ(systemLog.lines[i].kind, SystemLogKind::RefusedPassword);
    EXPECT_NE(systemLog.lines[i].text.find("refused password: pmwarden-ctl lock by "), std::string::npos);
  }
  EXPECT_EQ(lastEntry().event, ChangeEvent::Change);
  // passwd: the wrong old one and the change, in the system log alone.
  typed = {"WRONG"};
  EXPECT_EQ(run({"passwd"}), kCtlPassword);
  typed = {"KEEPER", "NEWONE", "NEWONE"};
  ASSERT_EQ(run({"passwd"}), kCtlDone) << err.str();
  // Three from lock, one for the refused old password and one for the change. CHANGES.LOG stays at
  // its three lines, as checked below.
  ASSERT_EQ(systemLog.lines.size(), 5u);
  EXPECT_EQ(systemLog.lines[3].kind, SystemLogKind::RefusedPassword);
  EXPECT_NE(systemLog.lines[4].text.find("change: pmwarden-ctl passwd by "), std::string::npos);
  EXPECT_NE(systemLog.lines[4].text.find("password changed"), std::string::npos);
  EXPECT_EQ(recordLines().size(), 3u);
  // The search minds upper and lower case, so the password is looked for both as it was set and as
  // it was typed.
  for (const char* secret : {"KEEPER", "keeper", "GUESS1", "GUESS2", "WRONG", "NEWONE"}) {
    EXPECT_EQ(record().find(secret), std::string::npos) << secret;
    for (const auto& line : systemLog.lines) EXPECT_EQ(line.text.find(secret), std::string::npos) << secret;
  }
}

TEST_F(ChangeRecordCommandTest, LogShowsTheRecordAndFiltersBySince) {
  ASSERT_EQ(run({"log"}), kCtlDone);
  EXPECT_EQ(out.str(), "No change is recorded in " + windowsDir + "PMWARDEN.BAK/CHANGES.LOG yet.\n");
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone);
  const std::string ours = record();
  // Two older entries with a line between them that is no entry, and the real one last. The filter
  // below thus has known times to cut between.
  root.write("WINDOWS/PMWARDEN.BAK/CHANGES.LOG",
             "{\"time\": \"2026-01-02T03:04:05Z\", \"event\": \"change\", \"program\": \"watch\", "
             "\"command\": \"watch\", \"uid\": 7, \"user\": \"ann\", \"locked\": [\"Games\"], "
             "\"unlocked\": [], \"outcome\": \"written\"}\n"
             "not a line of ours\n"
             "{\"time\": \"2026-06-01T12:00:00Z\", \"event\": \"refused-password\", \"program\": "
             "\"pmwarden\", \"command\": \"password\", \"uid\": 8, \"user\": \"bob\"}\n" +
                 ours);
  ASSERT_EQ(run({"log"}), kCtlDone);
  // Compared as a prefix ending in "20", the start of the year of the real entry, whose further
  // text depends on the clock and the account.
  EXPECT_EQ(out.str().rfind(
                "2026-01-02T03:04:05Z change: watch watch by ann (uid 7): locked \"Games\"; written\n"
                "2026-06-01T12:00:00Z refused password: pmwarden password by bob (uid 8)\n"
                "20", 0),
            0u)
      << out.str();
  EXPECT_EQ(err.str(), "pmwarden-ctl: 1 line of " + windowsDir +
                           "PMWARDEN.BAK/CHANGES.LOG is no entry; left out\n");
  struct Case {
    const char* since;
    size_t shown;
  };
  // The bound is inclusive: 13:00+01:00 is 12:00Z, the very second of the refused password, so
  // that entry and ours show. One second later only ours is left. The real entry carries the time
  // of the run, which must lie after both written ones for these counts to hold.
  for (const Case& c : {Case{"2026-01-01", 3}, Case{"2026-01-02T03:04:06Z", 2},
                        Case{"2026-06-01T13:00+01:00", 2}, Case{"2026-06-01T12:00:01Z", 1},
                        Case{"1h", 1}, Case{"2099-01-01", 0}}) {
    SCOPED_TRACE(c.since);
    for (bool json : {false, true}) {
      ASSERT_EQ(run(json ? std::vector<std::string>{"log", "--json", "--since", c.since}
                         : std::vector<std::string>{"log", "--since", c.since}),
                kCtlDone);
      const std::string shown = out.str();
      // Both forms print one line per entry, so counting newlines counts entries. The line that is
      // no entry goes to standard error and does not add to it.
      EXPECT_EQ(static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n')), c.shown) << shown;
    }
  }
  // --json gives the lines as kept.
  ASSERT_EQ(run({"log", "--json", "--since", "2026-06-02"}), kCtlDone);
  EXPECT_EQ(out.str(), ours);
  // A month or day that the calendar lacks is refused, not carried over into the next, and so are
  // an unknown unit, a negative span and an offset cut short.
  for (const char* bad : {"yesterday", "2026-13-01", "2026-02-30", "2026-01-01T25:00Z", "5x", "-2h",
                          "2026-01-01T10:00+1", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run({"log", "--since", bad}), kCtlUsage);
    EXPECT_NE(err.str().find("--since takes a date and time"), std::string::npos) << err.str();
  }
  EXPECT_EQ(run({"log", "--since"}), kCtlUsage);
  EXPECT_EQ(run({"status", "--since", "1h"}), kCtlUsage);
  EXPECT_EQ(run({"log", "extra"}), kCtlUsage);
  ASSERT_EQ(run({"--help"}), kCtlDone);
  EXPECT_NE(out.str().find("  log [--since TIME]       the record of changes and refused passwords"),
            std::string::npos);
}

TEST_F(ChangeRecordCommandTest, LogPassesNoRawControlCharacterOfAForgedLine) {
  // Whoever may replace the file can put terminal escapes in it; the
  // writer never leaves a control character unescaped, so such a line is
  // none of its own and --json must not pass it on as it is.
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone);
  const std::string ours = record();
  const std::string escaped =
      "{\"time\": \"2026-01-02T03:04:05Z\", \"event\": \"change\", \"program\": \"watch\", "
      "\"command\": \"watch \\u001b[2J \\u009d0;x\", \"uid\": 7, \"user\": \"ann\"}\n";
  for (const char* forged : {"\x1b]0;owned\x07", "\x1b[2J", "tab\there", "del\x7f"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(forged)));
    root.write("WINDOWS/PMWARDEN.BAK/CHANGES.LOG",
               escaped +
                   "{\"time\": \"2026-01-02T03:04:06Z\", \"event\": \"change\", \"program\": "
                   "\"watch\", \"command\": \"" +
                   forged + "\", \"uid\": 7, \"user\": \"ann\"}\n" + ours);
    ASSERT_EQ(run({"log", "--json"}), kCtlDone);
    EXPECT_EQ(out.str(), escaped + ours);
    EXPECT_EQ(err.str(), "pmwarden-ctl: 1 line of " + windowsDir +
                             "PMWARDEN.BAK/CHANGES.LOG is no entry; left out\n");
    ASSERT_EQ(run({"log"}), kCtlDone);
    // Once parsed, the command does hold control characters, so the plain form writes them out as
    // \x and two hex digits per byte. U+009D is two bytes in UTF-8, hence \xC2\x9D.
    EXPECT_EQ(out.str().rfind("2026-01-02T03:04:05Z change: watch watch \\x1B[2J \\xC2\\x9D0;x by ann (uid 7)\n20", 0),
              0u)
        << out.str();
    EXPECT_EQ(out.str().find_first_of("\x1b\x07\x7f\t\x9d"), std::string::npos) << out.str();
  }
}

TEST_F(ChangeRecordCommandTest, ARecordThatCannotBeWrittenIsToldAndTheChangeStands) {
  // PMWARDEN.BAK's CHANGES.LOG a folder: no file can take its place.
  ASSERT_EQ(run({"backup"}), kCtlDone);
  // The x inside keeps the folder from being empty.
  std::filesystem::create_directories(root.file("WINDOWS/PMWARDEN.BAK/CHANGES.LOG/x"));
  // The exit code is still that of success; only standard error tells of the record that failed.
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone);
  EXPECT_NE(ini().find(";[PMWarden]Group1="), std::string::npos);
  EXPECT_EQ(err.str().rfind("pmwarden-ctl: the change is made, but it could not be recorded: the record ", 0),
            0u)
      << err.str();
  // The system log has it all the same.
  ASSERT_EQ(systemLog.lines.size(), 1u);
}

}  // namespace pmw
