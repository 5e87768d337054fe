// pmwarden-ctl apply, check --profile and status --profile on the demo
// installation: Games locked, EditLevel=1, no protection, Save Settings
// on Exit off.
#include "companion/lock_profile.h"
#include "companion_fixture.h"

namespace pmw {
namespace {

// Runs the companion's commands on a fresh demo installation per test and judges them by exit
// code, by the text left in out and err, and by the files on disk. A profile's text goes into
// lab.ini through applyProfile, which stays there so that a later check --profile reads the same
// file. Tests that expect no write take files() before and after and compare the two. Each run
// replaces out and err, so an answer has to be checked or copied before the next command,
// including the status that restrictionsNow runs. The two LockProfileParse tests need no
// installation and call the parser directly.
class ProfileTest : public CompanionTest {
 protected:
  // The files a change touches, as they are now.
  std::string files() const {
    // The number of backups is part of the snapshot because a write that puts back identical text
    // would leave PROGMAN.INI equal, yet still add a copy to PMWARDEN.BAK.
    return ini() + "|" + root.read("WINDOWS/PROGMAN.EXE") + "|" +
           std::to_string(backups().size());
  }
  // Callers use only the size, since directory_iterator gives the names in no fixed order.
  std::vector<std::string> backups() const {
    std::vector<std::string> names;
    // The directory may be absent, as after the remove_all in the apply test; iterating it then
    // would throw, so a missing directory counts as no backups.
    if (std::filesystem::exists(root.file("WINDOWS/PMWARDEN.BAK")))
      for (const auto& e : std::filesystem::directory_iterator(root.file("WINDOWS/PMWARDEN.BAK")))
        // The copies of PROGMAN.INI, not the record of changes beside them.
        if (e.path().extension() == ".INI") names.push_back(e.path().filename());
    return names;
  }
  // The arguments become apply, then the options, then the path: {"--check", "--json"} runs "apply
  // --check --json <lab.ini>". The options are taken by value, so the caller's list isn't changed
  // by the insertions.
  int applyProfile(const std::string& text, std::vector<std::string> options = {}) {
    root.write("lab.ini", text);
    options.insert(options.begin(), "apply");
    options.push_back(root.file("lab.ini"));
    return run(options);
  }
  // Runs status and cuts out the rest of its Restrictions line. This overwrites out, so check the
  // answer of an earlier command before calling it.
  std::string restrictionsNow() {
    EXPECT_EQ(run({"status"}), kCtlDone);
    const std::string s = out.str();
    const size_t at = s.find("Restrictions: ");
    // "Restrictions: " is 14 characters long, so the value starts at at + 14 and ends before the
    // newline; with at = 100 and the newline at 180 it is the 66 characters from 114.
    return s.substr(at + 14, s.find('\n', at) - at - 14);
  }
};

// One text mixes the tolerated spellings: a byte-order mark, a comment, blanks around names and
// "=", section and key names in any case, and a last line with no line end.
TEST(LockProfileParse, ValidProfilesInEveryAllowedSpelling) {
  LockProfile p;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseLockProfile("\xEF\xBB\xBF; the lab\r\n[pmwarden]\r\n exclusive = 1 \r\nWRITEPROTECT=0\r\n"
                               "\r\n[LOCKED]\r\n  Games  \r\nGroup7\r\nCaf\xC3\xA9\r\n[Restrictions]\r\n"
                               "editlevel=4\r\nNoRun=1",
                               &p, &errors))
      << errors.front();
  EXPECT_TRUE(p.exclusive);
  EXPECT_EQ(p.writeProtect, false);
  // A key the profile leaves out must stay unset rather than become 0, so that apply can tell
  // "leave as it is" from "turn off".
  EXPECT_FALSE(p.saveSettings.has_value());
  ASSERT_EQ(p.locked.size(), 3u);
  EXPECT_EQ(p.locked[0].text, "Games");
  EXPECT_EQ(p.locked[2].text, "Caf\xE9");  // Windows-1252, as titles are
  EXPECT_EQ(p.locked[2].line, 9u);
  // The index follows the order in which status prints the keys: NoRun is 0 and EditLevel is 4.
  // Index 1 was not in the text and so holds no value.
  EXPECT_EQ(p.restrictions[0], 1);
  EXPECT_FALSE(p.restrictions[1].has_value());
  EXPECT_EQ(p.restrictions[4], 4);
  // Empty text is valid to the parser; it is apply that refuses a profile asking for nothing, as
  // AProfileThatNamesNothingIsRefused checks.
  EXPECT_TRUE(ParseLockProfile("", &p, &errors));
}

TEST(LockProfileParse, EveryErrorIsNamedWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"NoRun=1\n", "line 1: outside [PMWarden], [Locked] or [Restrictions]"},
      {"[Settings]\n", "line 1: unknown section [Settings]"},
      {"[Locked\n", "line 1: a section header ends in ]"},
      {"[PMWarden]\nExclusive=yes\n", "line 2: Exclusive=yes: expected 0 or 1"},
      {"[PMWarden]\nExclusive=1 ; all\n", "line 2: Exclusive=1 ; all: expected 0 or 1"},
      {"[PMWarden]\nNoRun=1\n", "line 2: unknown key NoRun in [PMWarden]"},
      {"[Restrictions]\nEditLevel=5\n", "line 2: EditLevel=5: expected 0 to 4"},
      {"[Restrictions]\nNoClose=2\n", "line 2: NoClose=2: expected 0 or 1"},
      {"[Restrictions]\nNoClose\n", "line 2: expected KEY=VALUE, found \"NoClose\""},
      {"[Restrictions]\nNoRun=1\n\nnorun=1\n", "line 4: NoRun is given twice (first on line 2)"},
      {"[Locked]\nCaf\xE9\n", "line 2: \"Caf\xE9\" is not UTF-8 text"},
      {"[Locked]\n\xE2\x82\xAC\xF0\x9F\x98\x80\n", "is not UTF-8 text of characters that a group title"},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so the count of one below can't include errors left by the case
    // before.
    LockProfile p;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseLockProfile(c.text, &p, &errors)) << c.text;
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  }
}

// Each profile against the demo installation: what apply writes, and that
// applying it again writes nothing.
TEST_F(ProfileTest, ApplyBringsTheInstallationToTheProfile) {
  // Without Exclusive, what the profile doesn't name survives: Games stays locked and EditLevel
  // stays 1. With Exclusive=1 the unnamed is reset, so "Main" plus NoClose=1 also unlocks Games
  // and takes EditLevel from 1 to 0. Groups may be given by title in any case or by entry, and the
  // answer uses titles: Group2 is told as "Accessories".
  struct Case {
    const char* name;
    const char* profile;
    // The titles locked afterwards, compared as a whole list, so both an extra lock and a
    // different order fail.
    std::vector<std::string> locked;
    // The complete status text, so keys the profile doesn't mention are checked as well.
    const char* restrictions;
    Protection protection;
    const char* told;  // what apply answers
  } cases[] = {
      {"adds a lock, keeps the rest", "[Locked]\nmain\n", {"Games", "Main"},
       "NoRun=0 NoClose=0 NoSaveSettings=0 NoFileMenu=0 EditLevel=1", Protection::Off,
       "Locked \"Main\"; restart Windows for Program Manager to take it.\n"},
      {"exclusive: only the profile's locks and restrictions", "[PMWarden]\nExclusive=1\n[Locked]\nMain\n"
       "[Restrictions]\nNoClose=1\n", {"Main"},
       "NoRun=0 NoClose=1 NoSaveSettings=0 NoFileMenu=0 EditLevel=0", Protection::Off,
       "Locked \"Main\"; unlocked \"Games\"; NoClose=1, EditLevel=0; restart Windows for Program Manager to take it.\n"},
      {"restrictions alone", "[Restrictions]\nNoRun=1\nEditLevel=4\n", {"Games"},
       "NoRun=1 NoClose=0 NoSaveSettings=0 NoFileMenu=0 EditLevel=4", Protection::Off,
       "NoRun=1, EditLevel=4; restart Windows for Program Manager to take it.\n"},
      {"protection and locks in one", "[PMWarden]\nWriteProtect=1\n[Locked]\nGroup2\nApplications\n",
       {"Accessories", "Applications", "Games"},
       "NoRun=0 NoClose=0 NoSaveSettings=0 NoFileMenu=0 EditLevel=1", Protection::On,
       "Locked \"Accessories\", \"Applications\"; write protection on; restart Windows for Program Manager to take it.\n"},
      {"exclusive with nothing listed unlocks all", "[PMWarden]\nExclusive=1\n", {},
       "NoRun=0 NoClose=0 NoSaveSettings=0 NoFileMenu=0 EditLevel=0", Protection::Off,
       "Unlocked \"Games\"; EditLevel=0; restart Windows for Program Manager to take it.\n"},
  };
  // The fixture is set up once for the whole test, not for each case, so the loop has to restore
  // the starting state itself from this copy.
  const std::string pristine = ini();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case with WriteProtect=1 leaves the protection on, so it is taken off before the
    // original text is put back.
    UnprotectProgmanIni(windowsDir, fs);
    root.write("WINDOWS/PROGMAN.INI", pristine);
    // Old backups go too, so that the count below is of this case's writes alone.
    std::filesystem::remove_all(root.file("WINDOWS/PMWARDEN.BAK"));
    ASSERT_EQ(applyProfile(c.profile), kCtlDone) << err.str();
    EXPECT_EQ(out.str(), c.told);
    // Each write of PROGMAN.INI leaves one backup. A single one shows that locks, restrictions and
    // the rest went in together, with no half-applied file in between.
    EXPECT_EQ(backups().size(), 1u) << "one write of PROGMAN.INI";
    EXPECT_EQ(editorLists().second, c.locked);
    EXPECT_EQ(restrictionsNow(), c.restrictions);
    EXPECT_EQ(ReadProtection(windowsDir, fs), c.protection);
    const std::string after = files();
    ASSERT_EQ(applyProfile(c.profile), kCtlDone) << err.str();
    EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
    EXPECT_EQ(files(), after);
    // With --check the exit code tells the two outcomes apart: kCtlDone when apply would change
    // nothing, kCtlChanges when it would.
    EXPECT_EQ(applyProfile(c.profile, {"--check"}), kCtlDone);
    EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlChanges) << "no password set";
    // The exit code can't show agreement here, because the absent password is itself a finding.
    // The lack of any "Profile: " line is what proves that nothing drifted.
    EXPECT_EQ(out.str().find("Profile: "), std::string::npos) << out.str();
  }
}

TEST_F(ProfileTest, SaveSettingsIsSetInTheSameWrite) {
  std::string text = ini();
  // The demo has the setting off already, so it is turned on first to give the profile something
  // to change.
  text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
  root.write("WINDOWS/PROGMAN.INI", text);
  ASSERT_EQ(applyProfile("[PMWarden]\nSaveSettings=0\n[Locked]\nMain\n"), kCtlDone) << err.str();
  EXPECT_NE(ini().find("SaveSettings=0\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find(";[PMWarden]Group1="), std::string::npos) << ini();
  // One backup for two changes: the setting and the lock were saved by the same write.
  EXPECT_EQ(backups().size(), 1u);
  // A file without the line: Program Manager takes it as off.
  root.write("WINDOWS/PROGMAN.INI", "[Settings]\r\n[Groups]\r\n");
  ASSERT_EQ(applyProfile("[PMWarden]\nSaveSettings=0\n"), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
  ASSERT_EQ(applyProfile("[PMWarden]\nSaveSettings=1\n"), kCtlDone) << err.str();
  // A missing key is added directly below its section's header, not at the end of the file.
  EXPECT_NE(ini().find("[Settings]\r\nSaveSettings=1\r\n"), std::string::npos) << ini();
}

// A profile is checked whole: one wrong line anywhere, and nothing is
// written, every error named.
TEST_F(ProfileTest, AWrongProfileWritesNothingAndNamesEveryError) {
  // Adds a second group titled Main, entered as Group7, so that the title alone no longer
  // identifies one group.
  addTwinOfMain();
  struct Case {
    const char* profile;
    std::vector<std::string> errors;
  } cases[] = {
      {"[Locked]\nGames\nSolitaire\n", {"line 3: \"Solitaire\" names no group; the groups are: \"Accessories\""}},
      {"[Locked]\nMain\n", {"line 2: \"Main\" names 2 groups: Group7 Group1; name one by its entry"}},
      {"[Locked]\nGroup9\n", {"line 2: \"Group9\" names no group"}},
      {"[PMWarden]\nExclusive=1\nWriteprotect=on\n[Locked]\nNoSuch\n[Restrictions]\nNoRun=1\nEditLevel=9\n",
       {"line 3: WriteProtect=on: expected 0 or 1", "line 5: \"NoSuch\" names no group",
        "line 8: EditLevel=9: expected 0 to 4"}},
      {"[Locked]\nGames\nlock: [Games]\n", {"line 3: \"lock: [Games]\" names no group"}},
  };
  const std::string before = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    for (const char* check : {"", "--check"}) {
      // An empty check stands for plain apply and must become an empty list; passing "" on would
      // give the command an empty argument.
      EXPECT_EQ(applyProfile(c.profile, *check ? std::vector<std::string>{check} : std::vector<std::string>{}),
                kCtlRefused);
      EXPECT_EQ(out.str(), "");
      for (const std::string& e : c.errors) EXPECT_NE(err.str().find(e), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("; nothing written\n"), std::string::npos) << err.str();
    }
    EXPECT_EQ(files(), before);
    EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlRefused);
  }
  // The entry settles what the title could not: Group7 is accepted and its own line is the one
  // marked, while the editor's list shows it under its title, Main.
  ASSERT_EQ(applyProfile("[Locked]\nGroup7\n"), kCtlDone) << err.str();
  EXPECT_EQ(editorLists().second, (std::vector<std::string>{"Games", "Main"}));
  EXPECT_NE(ini().find(";[PMWarden]Group7="), std::string::npos) << ini();
}

// A file that does not begin as a profile (one named by mistake, or a
// secret the caller may not see) is refused whole, and no line of it is
// shown back; one that begins as a profile has its errors named.
TEST_F(ProfileTest, AFileThatIsNoProfileIsRefusedWithoutBeingQuoted) {
  const std::string before = files();
  // The first line that is neither blank nor a comment decides. The second text is refused
  // although [Locked] follows on its next line, and an unclosed "[PMWarden" doesn't count as a
  // beginning. The usual parser errors quote the offending text, so this decision has to come
  // before they are shown.
  for (const char* text : {"TOPSECRET-TOKEN-12345\n", "root-password=TOPSECRET\n[Locked]\nGames\n",
                           "[client]\npassword=TOPSECRET\n", "lock: [Games]\nrestrict: [NoRun=1]\n",
                           "\xEF\xBB\xBF; a comment\n\n  [mysqld]\nTOPSECRET\n", "[PMWarden\nTOPSECRET\n"}) {
    SCOPED_TRACE(text);
    for (const char* check : {"", "--check"}) {
      EXPECT_EQ(applyProfile(text, *check ? std::vector<std::string>{check} : std::vector<std::string>{}),
                kCtlRefused);
      EXPECT_NE(err.str().find("lab.ini is not a PMWarden profile (it does not begin with [PMWarden], "
                               "[Locked] or [Restrictions]); nothing written\n"),
                std::string::npos)
          << err.str();
      // The words are taken from values, keys and section names alike, since any of these could
      // reveal what the file holds.
      for (const char* secret : {"TOPSECRET", "root-password", "client", "mysqld", "lock:"})
        EXPECT_EQ(err.str().find(secret), std::string::npos) << err.str();
    }
    EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlRefused);
    EXPECT_EQ(err.str().find("TOPSECRET"), std::string::npos) << err.str();
  }
  EXPECT_EQ(files(), before);
  // Blank lines, comments and a byte-order mark before the first section
  // are a profile's, in any case of its name.
  EXPECT_EQ(applyProfile("\xEF\xBB\xBF\r\n; the lab\r\n\t[ locked ]\r\nGames\r\n"), kCtlDone) << err.str();
}

TEST_F(ProfileTest, CheckShowsOneDiffOfEverythingAndWritesNothing) {
  const std::string before = files();
  EXPECT_EQ(applyProfile("[PMWarden]\nWriteProtect=1\n[Locked]\nMain\n", {"--check"}), kCtlChanges);
  EXPECT_EQ(files(), before);
  const std::string diff = out.str();
  EXPECT_TRUE(diff.starts_with("--- PROGMAN.INI (now)\n+++ PROGMAN.INI (after apply)\n")) << diff;
  // PROGMAN.INI ends its lines in CR LF, but the diff prints them with a bare newline, hence no \r
  // in the expected text.
  EXPECT_NE(diff.find("\n-Group1=C:\\WINDOWS\\MAIN.GRP\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("+;[PMWarden]Group1=C:\\WINDOWS\\MAIN.GRP\n"), std::string::npos) << diff;
  // The protection is not a line of PROGMAN.INI, so it gets a small diff of its own after the
  // file's, in the same form.
  EXPECT_TRUE(diff.ends_with("--- write protection (now)\n+++ write protection (after)\n@@ -1 +1 @@\n"
                             "-off\n+on\n"))
      << diff;

  EXPECT_EQ(applyProfile("[PMWarden]\nWriteProtect=1\n[Locked]\nMain\n", {"--check", "--json"}),
            kCtlChanges);
  // The JSON answer holds the state before and after as well as the diff. The two searches below
  // tell them apart by the locked list: Games alone before, Games and Main after.
  EXPECT_TRUE(out.str().starts_with("{\"changed\": true, \"before\": {\"windowsDirectory\": ")) << out.str();
  EXPECT_NE(out.str().find("], \"locked\": [\"Games\"], \"shown\": "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("], \"locked\": [\"Games\", \"Main\"], \"shown\": "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"writeProtect\": true, \"protection\": \"on\", \"saveSettings\": false}, "
                           "\"diff\": \"--- PROGMAN.INI"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(files(), before);
}

// A diff shows PROGMAN.INI's lines: a line that would drive the terminal
// is shown escaped, and JSON carries its text as UTF-8.
TEST_F(ProfileTest, DiffsNeitherDriveTheTerminalNorBreakJson) {
  std::string text = ini();
  // The comment is put right under [Groups], near the line that locking Main changes, so that the
  // diff shows it as an unchanged context line, marked by the leading blank expected below. It
  // holds one Windows-1252 letter, two control characters and a tab.
  text.replace(text.find("[Groups]\r\n"), 10, "[Groups]\r\n; Caf\xE9 \x1B]0;owned\x07\tend\r\n");
  root.write("WINDOWS/PROGMAN.INI", text);
  for (std::vector<std::string> args : {std::vector<std::string>{"diff", "lock", "Main"},
                                        {"apply", "--check", root.file("lab.ini")}}) {
    // root.file only builds the path, so the argument list can name lab.ini before it is written
    // here.
    root.write("lab.ini", "[Locked]\nMain\n");
    EXPECT_EQ(run(args), kCtlChanges) << err.str();
    // The letter's single byte E9 becomes the two UTF-8 bytes C3 A9, the control characters become
    // visible text such as \x1B, and the tab is left as it is.
    EXPECT_NE(out.str().find(" ; Caf\xC3\xA9 \\x1B]0;owned\\x07\tend\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find('\x1B'), std::string::npos);
  }
  EXPECT_EQ(run({"--json", "apply", "--check", root.file("lab.ini")}), kCtlChanges);
  EXPECT_NE(out.str().find(" ; Caf\xC3\xA9 \\u001b]0;owned\\u0007\\u0009end\\u000a"), std::string::npos)
      << out.str();
}

TEST_F(ProfileTest, CheckNamesEachDriftFromTheProfile) {
  root.write("lab.ini",
             "[PMWarden]\nExclusive=1\nWriteProtect=1\nSaveSettings=0\n[Locked]\nMain\n[Restrictions]\n"
             "NoRun=1\nEditLevel=1\n");
  EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlChanges);
  for (const char* drift :
       {"Profile: \"Main\" (Group1) is shown; the profile locks it\n",
        "Profile: \"Games\" (Group3) is locked; the profile shows it\n",
        "Profile: NoRun=0; the profile has NoRun=1\n",
        "Profile: The write protection of PROGMAN.INI is off; the profile has it on\n",
        "No password is set"})
    EXPECT_NE(out.str().find(drift), std::string::npos) << out.str();
  // EditLevel=1 is what the demo has already, and a key that agrees must not be listed.
  EXPECT_EQ(out.str().find("EditLevel"), std::string::npos) << out.str();
  ASSERT_EQ(run({"apply", root.file("lab.ini")}), kCtlDone) << err.str();
  // Still kCtlChanges after a successful apply, because the missing password remains a finding;
  // only the "Profile: " lines must be gone.
  EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlChanges);
  EXPECT_EQ(out.str().find("Profile: "), std::string::npos) << out.str();
  ASSERT_EQ(run({"restrict", "NoClose=1"}), kCtlDone);
  EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlChanges);
  // The profile never mentions NoClose. Its Exclusive=1 makes every restriction left out count as
  // 0, so setting this one to 1 is drift.
  EXPECT_NE(out.str().find("Profile: NoClose=1; the profile has NoClose=0\n"), std::string::npos) << out.str();
}

// status --profile prints the state as a profile that apply takes as it
// is, writing nothing; twin titles and odd ones are named by their entry.
TEST_F(ProfileTest, StatusPrintsAProfileThatApplyTakesAsItIs) {
  addTwinOfMain();
  ASSERT_EQ(run({"lock", "Group7", "Accessories"}), kCtlDone) << err.str();
  ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  ASSERT_EQ(run({"protect", "on"}), kCtlDone) << err.str();
  ASSERT_EQ(run({"status", "--profile"}), kCtlDone) << err.str();
  const std::string profile = out.str();
  // Exclusive=1 makes the output describe the whole state, so groups not listed are meant to be
  // shown. Accessories and Games are unique and go by title; the locked twin goes by entry, with
  // its title as a comment above for the reader.
  EXPECT_NE(profile.find("[PMWarden]\nExclusive=1\nWriteProtect=1\nSaveSettings=0\n\n[Locked]\n"
                         "Accessories\nGames\n; Main\nGroup7\n\n[Restrictions]\nNoRun=1\nNoClose=0\n"
                         "NoSaveSettings=0\nNoFileMenu=0\nEditLevel=1\n"),
            std::string::npos)
      << profile;
  const std::string before = files();
  ASSERT_EQ(applyProfile(profile), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
  EXPECT_EQ(files(), before);

  // A file Program Manager wrote (group lines in its own order, keys it
  // lacks) is already as its own profile has it.
  UnprotectProgmanIni(windowsDir, fs);
  // A minimal file: Group2 stands before Group1, and there is neither a SaveSettings line nor a
  // [Restrictions] section. Its profile still spells out those defaults, and applying it must
  // neither add the keys nor reorder the lines.
  root.write("WINDOWS/PROGMAN.INI", "[Settings]\r\nOrder= 2 1\r\n[Groups]\r\nGroup2=C:\\WINDOWS\\MAIN.GRP\r\n"
                                    "Group1=C:\\WINDOWS\\ACCESSOR.GRP\r\n");
  ASSERT_EQ(run({"status", "--profile"}), kCtlDone) << err.str();
  // The profile is copied now because the next run overwrites out.
  const std::string own = out.str(), text = ini();
  ASSERT_EQ(applyProfile(own), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
  EXPECT_EQ(ini(), text);
}

// Every restriction key is one row of kRestrictionKeys, and pmwarden-ctl
// takes every row alike: restrict sets it alone, status shows it, a
// profile names it and check --profile finds its drift; a value out of its
// range is refused, the accepted keys named.
TEST_F(ProfileTest, EveryRestrictionKeyGoesThroughEveryCommand) {
  for (const RestrictionKey& row : kRestrictionKeys) {
    SCOPED_TRACE(row.key);
    const std::string key = row.key, highest = std::to_string(row.highest);
    const std::string unchanged = files();
    // One above the highest value is the nearest refused one: NoRun=2 is answered with "takes 0 or
    // 1", EditLevel=5 with "takes 0 to 4".
    EXPECT_EQ(run({"restrict", key + "=" + std::to_string(row.highest + 1)}), kCtlUsage);
    EXPECT_EQ(err.str(), "pmwarden-ctl: restrict " + key + "=" + std::to_string(row.highest + 1) + ": " + key +
                             (row.highest == 1 ? " takes 0 or 1" : " takes 0 to " + highest) +
                             "\nTry 'pmwarden-ctl --help'.\n");
    EXPECT_EQ(files(), unchanged);

    ASSERT_EQ(run({"restrict", key + "=" + highest}), kCtlDone) << err.str();
    EXPECT_NE(restrictionsNow().find(key + "=" + highest), std::string::npos) << restrictionsNow();
    ASSERT_EQ(run({"status", "--json"}), kCtlDone) << err.str();
    EXPECT_NE(out.str().find("\"" + key + "\": " + highest), std::string::npos) << out.str();
    ASSERT_EQ(run({"status", "--profile"}), kCtlDone) << err.str();
    // Taken while the key is at its highest value. It first has to match the installation, then
    // serves as the profile to drift from once the key is set to 0.
    const std::string profile = out.str();
    EXPECT_NE(profile.find("\n" + key + "=" + highest + "\n"), std::string::npos) << profile;
    EXPECT_EQ(applyProfile(profile, {"--check"}), kCtlDone) << out.str();

    ASSERT_EQ(run({"restrict", key + "=0"}), kCtlDone) << err.str();
    root.write("lab.ini", profile);
    EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlChanges);
    EXPECT_NE(out.str().find("Profile: " + key + "=0; the profile has " + key + "=" + highest),
              std::string::npos)
        << out.str();
    ASSERT_EQ(applyProfile("[Restrictions]\n" + key + "=" + highest + "\n"), kCtlDone) << err.str();
    EXPECT_NE(restrictionsNow().find(key + "=" + highest), std::string::npos) << restrictionsNow();
    // Leaves the key at 0, so later rows start with it cleared; EditLevel too ends at 0, not at
    // the demo's 1.
    ASSERT_EQ(applyProfile("[Restrictions]\n" + key + "=0\n"), kCtlDone) << err.str();
  }
}

TEST_F(ProfileTest, ThePasswordGuardsApplyButNotCheck) {
  setPassword("KEEPER");
  root.write("lab.ini", "[Locked]\nMain\n");
  const std::string before = files();
  EXPECT_EQ(run({"apply", root.file("lab.ini")}), kCtlPassword);
  // Even a dry run of apply needs the password, while check --profile below reports the drift
  // without it.
  EXPECT_EQ(run({"apply", "--check", root.file("lab.ini")}), kCtlPassword);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(run({"check", "--profile", root.file("lab.ini")}), kCtlChanges);
  EXPECT_NE(out.str().find("Profile: \"Main\" (Group1) is shown"), std::string::npos) << out.str();
  // The password is accepted in another case than it was set in. It is answered at the prompt,
  // leaving standard input free for the profile given as "-".
  typed = {"keeper"};
  standardInput = "[Locked]\nMain\n";
  ASSERT_EQ(run({"apply", "-"}), kCtlDone) << err.str();
  EXPECT_EQ(editorLists().second, (std::vector<std::string>{"Games", "Main"}));
  // Both the password and the profile would have to come from descriptor 0, so the combination is
  // refused as a usage error.
  EXPECT_EQ(run({"--password-fd", "0", "apply", "-"}), kCtlUsage);
  EXPECT_EQ(run({"apply", root.file("missing.ini")}), kCtlRefused);
  EXPECT_NE(err.str().find("cannot read the profile"), std::string::npos) << err.str();
}

// A profile that asks for nothing (empty, as a failed generator leaves
// it, or headers and comments only) is told so and writes nothing.
TEST_F(ProfileTest, AProfileThatNamesNothingIsRefused) {
  const std::string before = files();
  for (const char* text : {"", "; made by the lab script\n\n", "[Locked]\n", "[PMWarden]\r\n[Restrictions]\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(applyProfile(text), kCtlRefused);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "pmwarden-ctl: " + root.file("lab.ini") +
                             " names nothing to apply (no group under [Locked], no Exclusive=1, no "
                             "key); nothing written\n");
    EXPECT_EQ(files(), before);
  }
  // One key is something.
  EXPECT_EQ(applyProfile("[Restrictions]\nNoRun=0\n"), kCtlDone) << err.str();
}

// A process substitution's /dev/fd/N is a link into the process, which
// the profile is not read through: the message says to give it as -.
TEST_F(ProfileTest, AProfileThroughAnOpenFileIsToldToComeOnStandardInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The text is 14 bytes, 9 for the header line and 5 for "Main", which a pipe holds without a
  // reader. Closing the write end next means that anything reading the pipe would reach its end
  // instead of waiting.
  ASSERT_EQ(::write(fds[1], "[Locked]\nMain\n", 14), 14);
  ::close(fds[1]);
  // The read end must stay open until the command has run, or the name would no longer lead to
  // anything.
  const std::string name = "/dev/fd/" + std::to_string(fds[0]);
  const std::string before = files();
  EXPECT_EQ(run({"apply", name}), kCtlRefused);
  ::close(fds[0]);
  // Only the start and the end of the message are compared, as the reason between them may differ
  // from system to system.
  EXPECT_TRUE(err.str().starts_with("pmwarden-ctl: cannot read the profile " + name + ": ")) << err.str();
  EXPECT_TRUE(err.str().ends_with(". Give it on standard input instead, as - (pmwarden-ctl apply - < "
                                  "FILE); nothing done\n"))
      << err.str();
  EXPECT_EQ(files(), before);
}

TEST_F(ProfileTest, ProfileOptionsGoWithTheirCommandsOnly) {
  // The first list is spelt out in full because the type of the whole braced list is deduced from
  // it. None of the named files exists, which doesn't matter: a wrong combination must be answered
  // with kCtlUsage, whereas an unreadable profile in a valid command gives kCtlRefused.
  for (std::vector<std::string> args : {std::vector<std::string>{"lock", "--profile", "Main"},
                                        {"status", "--check"},
                                        {"check", "--profile"},
                                        {"check", "lab.ini"},
                                        {"apply"},
                                        {"apply", "a.ini", "b.ini"},
                                        {"diff", "apply", "a.ini"}}) {
    EXPECT_EQ(run(args), kCtlUsage) << args[0] << " " << args.back();
  }
}

}  // namespace
}  // namespace pmw
