#include "companion_fixture.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>

namespace pmw {
namespace {

// The copies in PMWARDEN.BAK, oldest first.
std::vector<std::string> BackupsIn(const test::TempDir& root);

TEST_F(CompanionTest, StatusAsTextAndJson) {
  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(),
            "Windows directory: " + windowsDir +
                "\nGroups:\n"
                "  in use  Accessories  (Group2=C:\\WINDOWS\\ACCESSOR.GRP)\n"
                "  in use  Applications  (Group5=C:\\WINDOWS\\APPLICAT.GRP)\n"
                "  in use  Main  (Group1=C:\\WINDOWS\\MAIN.GRP)\n"
                "  in use  PMWarden  (Group6=C:\\PMWARDEN\\PMWARDEN.GRP)\n"
                "  in use  StartUp  (Group4=C:\\WINDOWS\\STARTUP.GRP)\n"
                "  locked  Games  (Group3=C:\\WINDOWS\\GAMES.GRP)\n"
                "Restrictions: NoRun=0 NoClose=0 NoSaveSettings=0 NoFileMenu=0 EditLevel=1\n"
                "Write protection: off\nSave Settings on Exit: off\n");
  ASSERT_EQ(run({"status", "--json"}), kCtlDone);
  EXPECT_EQ(out.str(),
            "{\"windowsDirectory\": \"" + windowsDir +
                "\", \"groups\": ["
                "{\"title\": \"Accessories\", \"entry\": \"Group2=C:\\\\WINDOWS\\\\ACCESSOR.GRP\", \"locked\": false}, "
                "{\"title\": \"Applications\", \"entry\": \"Group5=C:\\\\WINDOWS\\\\APPLICAT.GRP\", \"locked\": false}, "
                "{\"title\": \"Main\", \"entry\": \"Group1=C:\\\\WINDOWS\\\\MAIN.GRP\", \"locked\": false}, "
                "{\"title\": \"PMWarden\", \"entry\": \"Group6=C:\\\\PMWARDEN\\\\PMWARDEN.GRP\", \"locked\": false}, "
                "{\"title\": \"StartUp\", \"entry\": \"Group4=C:\\\\WINDOWS\\\\STARTUP.GRP\", \"locked\": false}, "
                "{\"title\": \"Games\", \"entry\": \"Group3=C:\\\\WINDOWS\\\\GAMES.GRP\", \"locked\": true}], "
                "\"locked\": [\"Games\"], "
                "\"shown\": [\"Accessories\", \"Applications\", \"Main\", \"PMWarden\", \"StartUp\"], "
                "\"restrictions\": {\"NoRun\": 0, \"NoClose\": 0, \"NoSaveSettings\": 0, \"NoFileMenu\": 0, "
                "\"EditLevel\": 1}, \"writeProtect\": false, \"protection\": \"off\", \"saveSettings\": false, "
                "\"passwordSet\": false, \"temporaryUnlocks\": [], \"watchRunning\": false}\n");
}

// status --json and the before and after of every changing command are
// one object from one writer: a script reads "writeProtect" and the rest
// the same way wherever it finds them, and a command's after is the
// status that follows it.
TEST_F(CompanionTest, StatusAndEveryChangingCommandGiveTheStateInOneShape) {
  auto status = [&] {
    EXPECT_EQ(run({"status", "--json"}), kCtlDone) << err.str();
    std::string s = out.str();
    const std::string end = ", \"passwordSet\": false, \"temporaryUnlocks\": [], \"watchRunning\": false}\n";
    EXPECT_TRUE(s.ends_with(end)) << s;
    return s.substr(0, s.size() - end.size()) + "}";
  };
  auto between = [](const std::string& s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from), end = s.find(to, at);
    return at == std::string::npos || end == std::string::npos ? "(none in " + s + ")"
                                                               : s.substr(at + from.size(), end - at - from.size());
  };
  root.write("lab.ini", "[Locked]\nAccessories\n[Restrictions]\nNoClose=1\n");
  const std::vector<std::vector<std::string>> commands = {
      {"protect", "on"},         {"lock", "Main"},    {"unlock", "Games"},
      {"restrict", "EditLevel=4"}, {"apply", root.file("lab.ini")}, {"protect", "off"},
      {"save-settings", "off"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    const std::string before = status();
    std::vector<std::string> args = command;
    args.insert(args.begin(), "--json");
    ASSERT_EQ(run(args), kCtlDone) << err.str();
    const std::string answer = out.str();
    EXPECT_EQ(between(answer, "\"before\": ", ", \"after\": "), before);
    EXPECT_EQ(between(answer, "\"after\": ", ", \"diff\": "), status());
  }
  // diff answers as the command would, writing nothing.
  const std::string unchanged = ini();
  const std::string before = status();
  EXPECT_EQ(run({"--json", "diff", "unlock", "Accessories"}), kCtlChanges) << err.str();
  EXPECT_TRUE(out.str().starts_with("{\"changed\": true, \"before\": " + before + ", \"after\": {")) << out.str();
  EXPECT_NE(out.str().find("\"locked\": [\"Main\"], \"shown\": "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("-;[PMWarden]Group2=C:"), std::string::npos) << out.str();
  EXPECT_EQ(ini(), unchanged);
  // Protected: the old boolean and the word for the whole protection.
  ASSERT_EQ(run({"--json", "protect", "on"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("\"writeProtect\": false, \"protection\": \"off\", \"saveSettings\": false}, "
                           "\"after\": {"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("\"writeProtect\": true, \"protection\": \"on\", \"saveSettings\": false}, "
                           "\"diff\": "),
            std::string::npos)
      << out.str();
}

TEST_F(CompanionTest, LockUnlockRestrictProtectAsTheWindowsProgramReadsThem) {
  ASSERT_EQ(run({"lock", "accessories", "APPLICATIONS"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "Locked \"Accessories\", \"Applications\"; restart Windows for Program Manager to take it.\n");
  ASSERT_EQ(run({"lock", "Accessories"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
  EXPECT_NE(ini().find("Order= 6 4 1\r\n"), std::string::npos) << ini();
  EXPECT_EQ(editorLists().second, (std::vector<std::string>{"Accessories", "Applications", "Games"}));

  ASSERT_EQ(run({"unlock", "Games"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "Unlocked \"Games\"; restart Windows for Program Manager to take it.\n");
  EXPECT_NE(ini().find("Order= 6 4 1 3\r\n"), std::string::npos) << ini();  // its number is back
  EXPECT_EQ(editorLists().first, (std::vector<std::string>{"Games", "Main", "PMWarden", "StartUp"}));

  ASSERT_EQ(run({"restrict", "NoRun=1", "editlevel=4"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "NoRun=1, EditLevel=4; restart Windows for Program Manager to take it.\n");
  ASSERT_EQ(run({"protect", "on"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "Write protection on; restart Windows for Program Manager to take it.\n");
  ASSERT_EQ(run({"status"}), kCtlDone);
  EXPECT_NE(out.str().find("Restrictions: NoRun=1 NoClose=0 NoSaveSettings=0 NoFileMenu=0 EditLevel=4\n"
                           "Write protection: on\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(test::HostMode(root.file("WINDOWS/PROGMAN.INI")) & 0222, 0u);
}

TEST_F(CompanionTest, ErrorsWriteNothing) {
  const std::string text = addTwinOfMain();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"lock", "Nothing Like It"}, kCtlRefused, "no group is titled \"Nothing Like It\"; the groups are:"},
      {{"lock", "main"}, kCtlRefused, "\"main\" names 2 groups: Group7=C:\\WINDOWS\\MAIN2.GRP Group1="},
      {{"lock", "Games", "Accessories", "nope"}, kCtlRefused, "no group is titled \"nope\""},
      {{"restrict", "NoRun=2"}, kCtlUsage, "restrict NoRun=2: NoRun takes 0 or 1\n"},
      {{"restrict", "EditLevel=5"}, kCtlUsage, "restrict EditLevel=5: EditLevel takes 0 to 4\n"},
      {{"restrict", "NoExit=1"}, kCtlUsage, "restrict NoExit=1: NoExit is no restriction; restrict takes"},
      {{"restrict", "NoRun"}, kCtlUsage, "restrict NoRun: NoRun takes 0 or 1\n"},
      {{"protect", "maybe"}, kCtlUsage, "protect takes on or off"},
      {{"--windows-dir", "/nonexistent", "protect", "maybe"}, kCtlUsage, "protect takes on or off"},
      {{"frobnicate"}, kCtlUsage, "unknown command frobnicate"},
      {{"--nonsense", "status"}, kCtlUsage, "unknown option --nonsense"},
      {{}, kCtlUsage, "no command given"},
      {{"restore", "PROGMAN-19990101-000000.INI"}, kCtlRefused, "there is no backup PROGMAN-1999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << ::testing::PrintToString(c.args);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(ini(), text) << ::testing::PrintToString(c.args);
  }
}

// A write-protected PROGMAN.INI is unprotected for the save and protected
// again, as OK in the editor does; a save that fails writes nothing.
TEST_F(CompanionTest, ProtectedFileKeepsItsProtectionAndAFailedSaveWritesNothing) {
  ProtectProgmanIni(windowsDir, fs);
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  EXPECT_EQ(test::HostMode(root.file("WINDOWS/PROGMAN.INI")) & 0222, 0u);
  UnprotectProgmanIni(windowsDir, fs);

  const std::string before = ini();
  test::FaultyFileSystem faulty(fs);
  faulty.failOn("rename");  // the backup copy takes a new name by renameNoReplace
  out.str("");
  err.str("");
  CompanionIo io{out, err, [](std::string*) { return std::optional<std::string>(); }};
  EXPECT_EQ(RunCompanion({"unlock", "Main"}, env, faulty, io), kCtlRefused);
  EXPECT_NE(err.str().find("Cannot save"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("nothing written"), std::string::npos) << err.str();
  EXPECT_EQ(ini(), before);

  // Unreadable: refused at once.
  std::remove(root.file("WINDOWS/PROGMAN.INI").c_str());
  root.mkdir("WINDOWS/PROGMAN.INI");
  EXPECT_EQ(run({"status"}), kCtlRefused);
  EXPECT_NE(err.str().find("cannot read " + windowsDir + "PROGMAN.INI: it is a folder, not a file."),
            std::string::npos)
      << err.str();
}

// A protection that PROGMAN.EXE cannot take is checked before anything is
// written: refused with exit 1, saying what is wrong with it, and
// PROGMAN.INI is left byte for byte (no default keys filled in, no backup).
TEST_F(CompanionTest, AProtectionProgmanExeCannotTakeIsRefusedBeforeWriting) {
  const std::string exe = root.file("WINDOWS/PROGMAN.EXE");
  struct Case {
    const char* name;
    std::string message;  // "@" for the Windows directory
  } cases[] = {
      {"missing", "pmwarden-ctl: PROGMAN.EXE cannot be found (@PROGMAN.EXE); nothing written\n"},
      {"short", "pmwarden-ctl: PROGMAN.EXE is too short to be Program Manager's (1000 bytes); "
                "nothing written\n"},
      {"a folder", "pmwarden-ctl: PROGMAN.EXE cannot be patched: @PROGMAN.EXE is a folder; "
                   "nothing written\n"},
  };
  const std::string before = test::ReadHostFile(root.file("WINDOWS/PROGMAN.INI"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    test::WriteHostFile(exe, fixtures::MakeProgmanExe());
    if (name == "short") std::filesystem::resize_file(exe, 1000);
    if (name != "short") std::filesystem::remove(exe);
    if (name == "a folder") std::filesystem::create_directory(exe);
    std::string message = c.message;
    if (size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, windowsDir);
    EXPECT_EQ(run({"protect", "on"}), kCtlRefused);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), message);
    EXPECT_EQ(test::ReadHostFile(root.file("WINDOWS/PROGMAN.INI")), before);
    EXPECT_NE(test::HostMode(root.file("WINDOWS/PROGMAN.INI")) & 0200, 0u);
    EXPECT_FALSE(root.exists("WINDOWS/PMWARDEN.BAK"));
    EXPECT_FALSE(root.exists("WINDOWS/PMWARDEN.CHG"));
    std::filesystem::remove(exe);
  }
}

// A PROGMAN.EXE that cannot be written, or a change that cannot be
// recorded, is told with the host's reason, and nothing is written.
TEST_F(CompanionTest, APatchThatFailsWritesNothingAndSaysWhy) {
  const std::string text = ini(), exe = root.read("WINDOWS/PROGMAN.EXE");
  struct Case {
    int write;  // which write fails: the record's, then PROGMAN.EXE's
    std::string message;
  } cases[] = {
      {1, "pmwarden-ctl: the change of the write protection cannot be recorded in PMWARDEN.CHG "
          "beside PROGMAN.INI (injected failure of write); nothing written\n"},
      {2, "pmwarden-ctl: PROGMAN.EXE cannot be written: injected failure of write; nothing written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    test::FaultyFileSystem faulty(fs);
    faulty.failOn("write", c.write);
    out.str("");
    err.str("");
    CompanionIo io{out, err, [](std::string*) { return std::optional<std::string>(); }};
    EXPECT_EQ(RunCompanion({"protect", "on"}, env, faulty, io), kCtlRefused);
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(ini(), text);
    EXPECT_EQ(root.read("WINDOWS/PROGMAN.EXE"), exe);
    EXPECT_EQ(ReadProtection(windowsDir, fs), Protection::Off);
    EXPECT_FALSE(root.exists("WINDOWS/PMWARDEN.CHG"));
  }
}

// "Already so" needs both halves of the protection: a half protection
// (read-only by hand, or the harmless text left) is made whole either way.
TEST_F(CompanionTest, AHalfProtectionIsMadeWholeNotAlreadySo) {
  ASSERT_EQ(run({"restrict", "NoRun=0"}), kCtlDone) << err.str();  // every key written once
  struct Case {
    const char* name;
    bool iniReadOnly, exeHarmless;
    const char* ask;
  } cases[] = {
      {"read-only by hand, protect on", true, false, "on"},
      {"read-only by hand, protect off", true, false, "off"},
      {"harmless text left, protect on", false, true, "on"},
      {"harmless text left, protect off", false, true, "off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProtectProgmanIni(windowsDir, fs);
    if (!c.exeHarmless) {
      UnprotectProgmanIni(windowsDir, fs);
      test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0444);
    } else {
      test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0644);
    }
    ASSERT_EQ(ReadProtection(windowsDir, fs), Protection::Half);
    EXPECT_EQ(run({"check"}), kCtlChanges);
    EXPECT_EQ(run({"diff", "protect", c.ask}), kCtlChanges) << out.str();
    EXPECT_EQ(run({"protect", c.ask}), kCtlDone) << err.str();
    EXPECT_EQ(out.str(), std::string(c.ask) == "on" ? "Write protection on; restart Windows for Program Manager to take it.\n"
                                                    : "Write protection off; restart Windows for Program Manager to take it.\n");
    EXPECT_EQ(ReadProtection(windowsDir, fs),
              std::string(c.ask) == "on" ? Protection::On : Protection::Off);
    EXPECT_EQ(run({"protect", c.ask}), kCtlDone);
    EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
    UnprotectProgmanIni(windowsDir, fs);
  }
}

// Another build of Program Manager has no text to patch: its read-only
// PROGMAN.INI is the whole protection, as status, check and protect see it.
TEST_F(CompanionTest, AnotherBuildsReadOnlyProgmanIniIsTheWholeProtection) {
  setPassword("KEEPER");  // a check with nothing else to find
  typed = {"keeper"};
  ASSERT_EQ(run({"restrict", "NoRun=0"}), kCtlDone) << err.str();  // every key written once
  root.write("WINDOWS/PROGMAN.EXE", fixtures::MakeProgmanExe({110, false}));
  test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0444);
  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("\nWrite protection: on\n"), std::string::npos) << out.str();
  EXPECT_EQ(run({"check"}), kCtlDone) << out.str();
  typed = {"keeper"};
  EXPECT_EQ(run({"protect", "on"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
}

// A change of the protection cut off between its two files (PROGMAN.EXE
// patched, PROGMAN.INI's attribute not yet) is told by check as what it
// was, read as asked, and completed by the next command that writes,
// whatever that writes; a lock that finds its groups already so too.
TEST_F(CompanionTest, AnInterruptedChangeOfTheProtectionIsToldAndCompleted) {
  struct Case {
    const char* ask;
    std::vector<std::string> next;
    std::string found, said;
  } cases[] = {
      {"on", {"lock", "Games"},
       "The write protection was being turned on when the change was cut off: PROGMAN.EXE carries "
       "the harmless text but PROGMAN.INI is still writable; the next command that writes completes "
       "it (pmwarden-ctl protect on, to change nothing else)\n",
       "PROGMAN.INI is already so; nothing written.\n"},
      {"off", {"backup"},
       "The write protection was being turned off when the change was cut off: PROGMAN.EXE warns "
       "of it again but PROGMAN.INI is still read-only; the next command that writes completes it "
       "(pmwarden-ctl protect off, to change nothing else)\n",
       "Kept PMWARDEN.BAK/"},
  };
  // The file as pmwarden-ctl writes it, so that a lock can find it so.
  ASSERT_EQ(run({"lock", "Games"}), kCtlDone) << err.str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ask);
    const bool on = std::string(c.ask) == "on";
    ProtectProgmanIni(windowsDir, fs);
    // The state a kill between the two files leaves, with its record.
    test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), on ? 0644 : 0444);
    if (!on) {
      UnprotectProgmanIni(windowsDir, fs);
      test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0444);
    }
    root.write("WINDOWS/PMWARDEN.CHG", on ? "WriteProtect=1\r\n" : "WriteProtect=0\r\n");
    const std::string text = ini();
    EXPECT_EQ(run({"check"}), kCtlChanges);
    EXPECT_NE(out.str().find(c.found), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("run pmwarden-ctl protect on (or protect off)"), std::string::npos);
    ASSERT_EQ(run(c.next), kCtlDone) << err.str();
    EXPECT_TRUE(out.str().starts_with(c.said)) << out.str();
    EXPECT_EQ(ReadProtection(windowsDir, fs), on ? Protection::On : Protection::Off);
    EXPECT_FALSE(root.exists("WINDOWS/PMWARDEN.CHG"));
    EXPECT_EQ(ini(), text);
    UnprotectProgmanIni(windowsDir, fs);
  }
}

// A writer holds the lock, so no other save runs: every temporary file a
// killed save left goes, beside PROGMAN.INI and in PMWARDEN.BAK, also one
// whose process number is in use again (here this test's), whatever the
// command then writes.
TEST_F(CompanionTest, TheNextWriterRemovesEveryLeftoverOfOurs) {
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::string> leftovers = {
      "WINDOWS/.PROGMAN.INI.pmw" + pid + "-1", "WINDOWS/.PROGMAN.EXE.pmw" + pid + "-2",
      "WINDOWS/.PMWARDEN.CHG.pmw2147483646-3",
      "WINDOWS/PMWARDEN.BAK/.PROGMAN-20261224-101010.INI.pmw" + pid + "-4"};
  ASSERT_EQ(run({"lock", "Games"}), kCtlDone) << err.str();  // the file as it writes it
  for (const std::string& name : leftovers) root.write(name, std::string(56000, 't'));
  root.write("WINDOWS/.OTHER.INI.pmw" + pid + "-5", "not a file our writers save");
  ASSERT_EQ(run({"lock", "Games"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
  for (const std::string& name : leftovers) EXPECT_FALSE(root.exists(name)) << name;
  EXPECT_TRUE(root.exists("WINDOWS/.OTHER.INI.pmw" + pid + "-5"));
}

// A lab's whole list at once: more titles than a thousand are one command.
TEST_F(CompanionTest, ThousandsOfTitlesAreOneCommand) {
  std::vector<std::string> args(2500, "main");
  args.insert(args.begin(), "lock");
  ASSERT_EQ(run(args), kCtlDone) << err.str();
  EXPECT_EQ(editorLists().second, (std::vector<std::string>{"Games", "Main"}));
}

// With --json a changing command answers whether it changed anything,
// the state before and after and the diff, so that a playbook need not
// read English.
TEST_F(CompanionTest, JsonSaysWhetherAChangingCommandChangedAnything) {
  const std::string groups =
      "{\"windowsDirectory\": \"" + windowsDir +
      "\", \"groups\": [{\"title\": \"Accessories\", \"entry\": \"Group2=C:\\\\WINDOWS\\\\ACCESSOR.GRP\", "
      "\"locked\": false}, {\"title\": \"Applications\", \"entry\": \"Group5=C:\\\\WINDOWS\\\\APPLICAT.GRP\", "
      "\"locked\": false}, ";
  const std::string state =
      "\"restrictions\": {\"NoRun\": 0, \"NoClose\": 0, \"NoSaveSettings\": 0, \"NoFileMenu\": 0, "
      "\"EditLevel\": 1}, \"writeProtect\": false, \"protection\": \"off\", \"saveSettings\": false}";
  const std::string main = "{\"title\": \"Main\", \"entry\": \"Group1=C:\\\\WINDOWS\\\\MAIN.GRP\", \"locked\": ";
  const std::string others =
      "{\"title\": \"PMWarden\", \"entry\": \"Group6=C:\\\\PMWARDEN\\\\PMWARDEN.GRP\", \"locked\": false}, "
      "{\"title\": \"StartUp\", \"entry\": \"Group4=C:\\\\WINDOWS\\\\STARTUP.GRP\", \"locked\": false}, "
      "{\"title\": \"Games\", \"entry\": \"Group3=C:\\\\WINDOWS\\\\GAMES.GRP\", \"locked\": true}";
  ASSERT_EQ(run({"--json", "lock", "Main"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(),
            "{\"changed\": true, \"before\": " + groups + main + "false}, " + others +
                "], \"locked\": [\"Games\"], \"shown\": [\"Accessories\", \"Applications\", \"Main\", "
                "\"PMWarden\", \"StartUp\"], " + state + ", \"after\": " + groups + others + ", " + main +
                "true}], \"locked\": [\"Games\", \"Main\"], \"shown\": [\"Accessories\", \"Applications\", "
                "\"PMWarden\", \"StartUp\"], " + state +
                ", \"diff\": \"--- PROGMAN.INI (now)\\u000a+++ PROGMAN.INI (after lock)\\u000a" +
                out.str().substr(out.str().find("@@")));
  EXPECT_NE(out.str().find("-Group1=C:\\\\WINDOWS\\\\MAIN.GRP"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"passwordSet\": false}\n"), std::string::npos) << out.str();
  ASSERT_EQ(run({"--json", "lock", "main"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("{\"changed\": false, "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"diff\": \"\", "), std::string::npos) << out.str();

  root.write("WINDOWS/PROGMAN.INI", "[Settings]\r\nSaveSettings=1\r\n[Groups]\r\n");
  const size_t copies = BackupsIn(root).size();
  ASSERT_EQ(run({"--json", "save-settings", "off"}), kCtlDone) << err.str();
  // The file it replaced is kept, as by every other save.
  ASSERT_EQ(BackupsIn(root).size(), copies + 1);
  EXPECT_EQ(root.read("WINDOWS/PMWARDEN.BAK/" + BackupsIn(root).back()),
            "[Settings]\r\nSaveSettings=1\r\n[Groups]\r\n");
  EXPECT_NE(out.str().find("{\"changed\": true, "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"saveSettings\": true}, \"after\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("-SaveSettings=1\\u000a+SaveSettings=0"), std::string::npos) << out.str();
  ASSERT_EQ(run({"--json", "save-settings", "off"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("{\"changed\": false, "), std::string::npos) << out.str();
}

// A group line written with a blank before "=", as Program Manager reads
// it (Group1): locked and unlocked by its number, the line otherwise kept
// as it was, and check finds nothing odd in it.
TEST_F(CompanionTest, AGroupLineWithABlankBeforeTheEqualsSign) {
  std::string text = ini();
  text.replace(text.find("Group1=C:"), 9, "Group1 = C:");
  root.write("WINDOWS/PROGMAN.INI", text);
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find(";[PMWarden]Group1 = C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("Order= 6 5 4 2\r\n"), std::string::npos) << ini();
  ASSERT_EQ(run({"unlock", "Main"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("\r\nGroup1 = C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("Order= 6 5 4 2 1\r\n"), std::string::npos) << ini();
  setPassword("KEEPER");
  typed = {"keeper"};
  EXPECT_EQ(run({"check"}), kCtlDone) << out.str();
}

// A relative Windows directory: C: is still the folder above it, so
// every group file is found and check finds nothing to remove.
TEST_F(CompanionTest, ARelativeWindowsDirectoryFindsEveryGroup) {
  env.current = root.path();
  for (const char* windir : {"WINDOWS/.", "./WINDOWS/", "WINDOWS/../WINDOWS"}) {
    ASSERT_EQ(run({"--windows-dir", windir, "status"}), kCtlDone) << err.str();
    EXPECT_EQ(out.str().find("[ERROR"), std::string::npos) << windir << "\n" << out.str();
    EXPECT_NE(out.str().find("Windows directory: " + root.file("WINDOWS/")), std::string::npos) << out.str();
  }
}

// Files that are not Program Manager's, or that a save would not keep
// whole: every writing command refuses them, nothing changes (bytes and
// mode), and check names what is odd with the findings code.
TEST_F(CompanionTest, OddFilesAreNamedByCheckAndNeverWrittenOver) {
  setPassword("KEEPER");
  const std::string demo = ini();
  std::string random(600, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::string nulInGroups = demo;
  nulInGroups.insert(nulInGroups.find("Group2="), std::string("x\0y\r\n", 5));
  std::string ctrlZ = demo;
  ctrlZ.insert(ctrlZ.find("Group2="), "\x1a");
  std::string longLine = demo;
  longLine.insert(longLine.find("[Groups]"), "; " + std::string(300, 'L') + "\r\n");
  struct Case {
    const char* name;
    std::string content;
    const char* finding;  // in check's output, and in the refusal
  } cases[] = {
      {"random bytes", random, "holds a NUL byte"},
      {"an empty file", "", "no [Groups] section"},
      {"no [Groups] section", "[Settings]\r\nOrder= 1\r\n", "no [Groups] section"},
      {"a NUL in [Groups]", nulInGroups, "holds a NUL byte"},
      {"a Ctrl-Z", ctrlZ, "holds a Ctrl-Z"},
      {"a line of 300 characters", longLine, "is longer than 255 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.write("WINDOWS/PROGMAN.INI", c.content);
    test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0640);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"restrict", "NoRun=1"}, {"protect", "on"}, {"lock", "Main"}}) {
      typed = {"keeper"};
      EXPECT_EQ(run(args), kCtlRefused) << ::testing::PrintToString(args) << out.str();
      EXPECT_NE(err.str().find(c.finding), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("nothing written"), std::string::npos) << err.str();
      EXPECT_EQ(ini(), c.content);
      EXPECT_EQ(test::HostMode(root.file("WINDOWS/PROGMAN.INI")), 0640u);
    }
    typed = {"keeper"};
    EXPECT_EQ(run({"check"}), kCtlChanges);
    EXPECT_NE(out.str().find(c.finding), std::string::npos) << out.str();
    typed = {"keeper"};
    EXPECT_EQ(run({"backup"}), kCtlDone) << err.str();  // a copy of it writes nothing over it
  }
  // The words the windows' OK says in its box too: the file, the line, why.
  std::string line303 = demo;
  line303.insert(line303.find("[Groups]"), std::string(303, 'L') + "\r\n");
  root.write("WINDOWS/PROGMAN.INI", line303);
  typed = {"keeper"};
  EXPECT_EQ(run({"restrict", "NoRun=1"}), kCtlRefused);
  EXPECT_EQ(err.str(), "pmwarden-ctl: " + windowsDir +
                           "PROGMAN.INI cannot be written whole (line 8 is longer than 255 "
                           "characters: a save would cut it there); nothing written. pmwarden-ctl "
                           "backups lists the copies kept in PMWARDEN.BAK, and restore puts one "
                           "back in its place\n");
  EXPECT_EQ(ini(), line303);
  // A Ctrl-Z that only ends the file, as DOS editors leave it, is fine.
  root.write("WINDOWS/PROGMAN.INI", demo + "\x1a");
  typed = {"keeper"};
  EXPECT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  // Group files that are none, and a PROGMAN.INI without Order=.
  root.write("WINDOWS/PROGMAN.INI", demo);
  root.write("WINDOWS/MAIN.GRP", "random text, no group file at all");
  root.write("WINDOWS/GAMES.GRP", "PMCC");
  std::string noOrder = demo;
  noOrder.erase(noOrder.find("Order="), noOrder.find("\r\n", noOrder.find("Order=")) + 2 - noOrder.find("Order="));
  root.write("WINDOWS/PROGMAN.INI", noOrder);
  typed = {"keeper"};
  EXPECT_EQ(run({"check"}), kCtlChanges);
  for (const char* finding : {"Group1=C:\\WINDOWS\\MAIN.GRP: it does not begin with PMCC",
                              "Group3=C:\\WINDOWS\\GAMES.GRP: it is cut short (4 bytes)",
                              "[Settings] has no Order= line"})
    EXPECT_NE(out.str().find(finding), std::string::npos) << finding << " in\n" << out.str();
}

// Titles are Windows-1252 and terminals UTF-8: a title is typed and shown
// in the terminal's encoding; host paths pass as the bytes they are, and
// JSON is UTF-8 throughout.
TEST_F(CompanionTest, TitlesBeyondAsciiAreTypedAndShownInTheTerminalsEncoding) {
  fixtures::GroupSpec cafe;
  cafe.title = "Caf\xe9";
  root.write("WINDOWS/MAIN.GRP", fixtures::MakeGroupFile(cafe));
  ASSERT_EQ(run({"status"}), kCtlDone);
  EXPECT_NE(out.str().find("  in use  Caf\xc3\xa9  (Group1="), std::string::npos) << out.str();
  ASSERT_EQ(run({"lock", "CAF\xc3\xa9"}), kCtlDone) << err.str();  // upper case, as typed
  EXPECT_NE(ini().find(";[PMWarden]Group1="), std::string::npos);
  EXPECT_EQ(run({"lock", "\xd0\x96"}), kCtlRefused);  // a Cyrillic letter: no title can hold it
  EXPECT_NE(err.str().find("no group title can hold"), std::string::npos) << err.str();
  // A terminal that is not UTF-8 gets the bytes.
  utf8Terminal = false;
  ASSERT_EQ(run({"unlock", "Caf\xe9"}), kCtlDone) << err.str();
  ASSERT_EQ(run({"status"}), kCtlDone);
  EXPECT_NE(out.str().find("  in use  Caf\xe9  (Group1="), std::string::npos) << out.str();
  utf8Terminal = true;
  // A host path in UTF-8 stays itself in JSON.
  test::TempDir other;
  std::string schueler = fixtures::WriteDemoWindows(other.path() + "/Sch\xc3\xbcler") + "/";
  ASSERT_EQ(run({"--windows-dir", schueler, "status", "--json"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("Sch\xc3\xbcler"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("Sch\xc3\x83"), std::string::npos) << out.str();
}

// Two groups of one title are told apart by their entries.
TEST_F(CompanionTest, AGroupCanBeNamedByItsEntry) {
  addTwinOfMain();
  EXPECT_EQ(run({"lock", "Main"}), kCtlRefused);
  EXPECT_NE(err.str().find("name one by its entry (for example Group7)"), std::string::npos) << err.str();
  ASSERT_EQ(run({"lock", "group7"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find(";[PMWarden]Group7=C:\\WINDOWS\\MAIN2.GRP"), std::string::npos);
  EXPECT_NE(ini().find("\r\nGroup1=C:\\WINDOWS\\MAIN.GRP"), std::string::npos);
  ASSERT_EQ(run({"lock", "Group7"}), kCtlDone);
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
  ASSERT_EQ(run({"unlock", "Group7"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("\r\nGroup7=C:\\WINDOWS\\MAIN2.GRP"), std::string::npos);
}

// Save Settings on Exit turned off from the companion, as the editor does,
// the protection kept.
TEST_F(CompanionTest, SaveSettingsOnExitCanBeTurnedOff) {
  std::string text = ini();
  text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
  root.write("WINDOWS/PROGMAN.INI", text);
  ProtectProgmanIni(windowsDir, fs);
  ASSERT_EQ(run({"save-settings", "off"}), kCtlDone) << err.str();
  std::string expected = text;
  expected.replace(expected.find("SaveSettings=1"), 14, "SaveSettings=0");
  EXPECT_EQ(ini(), expected);
  EXPECT_EQ(ReadProtection(windowsDir, fs), Protection::On);
  ASSERT_EQ(run({"save-settings", "off"}), kCtlDone);
  EXPECT_EQ(out.str(), "Save Settings on Exit is off already; nothing written.\n");
  EXPECT_EQ(run({"save-settings", "on"}), kCtlUsage);
}

TEST_F(CompanionTest, DiffWritesNothing) {
  const std::string before = ini();
  ASSERT_EQ(run({"diff", "lock", "Main"}), kCtlChanges) << err.str();
  EXPECT_NE(out.str().find("+;[PMWarden]Group1=C:\\WINDOWS\\MAIN.GRP\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("+++ PROGMAN.INI (after lock)\n"), std::string::npos) << out.str();
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(ListBackups(fs, windowsDir).size(), 0u);
}

// Each outcome its own exit code, so that a script can tell them apart.
TEST_F(CompanionTest, DiffTellsByItsExitCodeWhetherAnythingWouldChange) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"diff", "lock", "Main"}, kCtlChanges},
      {{"diff", "lock", "Games"}, kCtlDone},  // locked already
      {{"diff", "restrict", "EditLevel=1"}, kCtlDone},
      {{"diff", "restrict", "NoRun=1"}, kCtlChanges},
      {{"diff", "protect", "off"}, kCtlDone},
      {{"diff", "protect", "on"}, kCtlChanges},
      {{"diff", "lock", "No Such Group"}, kCtlRefused},
  };
  // Written once, the demo's file holds every restriction key.
  ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  ASSERT_EQ(run({"restrict", "NoRun=0"}), kCtlDone) << err.str();
  const std::string before = ini();
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << ::testing::PrintToString(c.args) << err.str();
    EXPECT_EQ(ini(), before);
  }
}

TEST_F(CompanionTest, ThePasswordOfTheWindowsProgramIsAsked) {
  setPassword("SECRET");
  const std::string before = ini();
  // Reading needs no secret: status and check show what PROGMAN.INI holds.
  EXPECT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_EQ(run({"check"}), kCtlDone) << out.str();
  EXPECT_EQ(run({"diff", "lock", "Main"}), kCtlPassword);
  EXPECT_EQ(run({"lock", "Main"}), kCtlPassword);  // none given
  EXPECT_NE(err.str().find("a password is set and none was given"), std::string::npos);
  typed = {"wrong", "also wrong", "secret?"};
  EXPECT_EQ(run({"lock", "Main"}), kCtlPassword);
  EXPECT_EQ(err.str(), "pmwarden-ctl: Invalid Password.\npmwarden-ctl: Invalid Password.\n"
                       "pmwarden-ctl: Invalid Password.\n");
  typed = {"wrong"};  // one line on a descriptor, then its end
  EXPECT_EQ(run({"lock", "Main"}), kCtlPassword);
  EXPECT_EQ(err.str(), "pmwarden-ctl: Invalid Password.\npmwarden-ctl: no other password was given\n");
  EXPECT_EQ(ini(), before);
  typed = {"nope", "secret"};  // typed letters count as upper case, as in the windows
  EXPECT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  EXPECT_NE(ini(), before);
}

TEST_F(CompanionTest, BackupAndRestoreSayWhich) {
  const std::string before = ini();
  ASSERT_EQ(run({"backup"}), kCtlDone);
  ASSERT_TRUE(out.str().starts_with("Kept PMWARDEN.BAK/PROGMAN-")) << out.str();
  std::string kept = out.str().substr(std::string("Kept PMWARDEN.BAK/").size());
  kept.pop_back();
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone);
  ASSERT_NE(ini(), before);
  ASSERT_EQ(run({"restore", kept}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "Restored PMWARDEN.BAK/" + kept + "\n");
  EXPECT_EQ(ini(), before);
}

// A copy named in local time, as copies were named before, is listed
// after the newer ones named in UTC however late its date, in the same
// columns, and restore takes it by its name.
TEST_F(CompanionTest, BackupsListsCopiesNamedInLocalTimeAsTheOldest) {
  // Shown in UTC here, whatever this host's zone; the zone is put back
  // however the test ends.
  struct InUtc {
    std::optional<std::string> before;
    InUtc() {
      if (const char* zone = std::getenv("TZ")) before = zone;
      ::setenv("TZ", "UTC", 1);
      ::tzset();
    }
    ~InUtc() {
      if (before) ::setenv("TZ", before->c_str(), 1); else ::unsetenv("TZ");
      ::tzset();
    }
  } inUtc;
  root.write("WINDOWS/PMWARDEN.BAK/PROGMAN-20991231-235959.INI", "[Settings]\r\n");
  ASSERT_EQ(run({"backup"}), kCtlDone) << err.str();
  ASSERT_EQ(run({"backups"}), kCtlDone) << err.str();
  const std::regex listed(
      "PROGMAN-\\d{8}-\\d{6}Z\\.INI  2\\d{3}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC  kept before a change   "
      "the same as PROGMAN\\.INI now\n"
      "PROGMAN-20991231-235959\\.INI   2099-12-31 23:59:59      kept before a change   differs in .*\n"
      "A restore without a name puts back PROGMAN-20991231-235959\\.INI\\.\n");
  EXPECT_TRUE(std::regex_match(out.str(), listed)) << out.str();
  ASSERT_EQ(run({"restore", "PROGMAN-20991231-235959.INI"}), kCtlDone) << err.str();
  EXPECT_EQ(ini(), "[Settings]\r\n");
}

// The copies in PMWARDEN.BAK, oldest first, as the folder holds them.
std::vector<std::string> BackupsIn(const test::TempDir& root) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root.file("WINDOWS/PMWARDEN.BAK")))
    if (const std::string name = e.path().filename(); name.ends_with(".INI")) names.push_back(name);
  // By the time in the name (in UTC, marked Z), then by the number of a
  // copy within its second.
  auto order = [](const std::string& name) {
    const size_t at = name.find('-') + 1, end = at + 15 + (name[at + 15] == 'Z');
    return std::make_pair(name.substr(at, 15),
                          name[end] == '-' ? std::stol(name.substr(end + 1)) : 1L);
  };
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
  return names;
}

// A restore without a name puts back the newest copy of a change that
// differs from PROGMAN.INI now, going on back from the copy of the file
// as it is: never the file itself (a copy made just now, as a restore
// killed before its rename left one), never what the last restore
// replaced; and restores, however many, leave every copy of a change in
// place. backups lists them all, and restore takes one by
// the name backups shows or by a path to it.
TEST_F(CompanionTest, ARestoreWithoutANameGoesBackAndKeepsTheCopiesOfChanges) {
  const std::string original = ini();
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  const std::string mainLocked = ini();
  ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  const std::string noRun = ini();
  ASSERT_EQ(run({"backup"}), kCtlDone) << err.str();  // the newest copy is the file now

  EXPECT_EQ(run({"backups"}), kCtlDone) << err.str();
  const std::regex listed(
      "PROGMAN-\\d{8}-\\d{6}Z-3\\.INI  2\\d{3}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\S+  kept before a change   "
      "the same as PROGMAN\\.INI now\n"
      "PROGMAN-\\d{8}-\\d{6}Z-2\\.INI  2\\d{3}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\S+  kept before a change   "
      "differs in NoRun\n"
      "PROGMAN-\\d{8}-\\d{6}Z\\.INI    2\\d{3}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\S+  kept before a change   "
      "differs in Order, Group1, NoRun, NoClose, NoSaveSettings, NoFileMenu\n"
      "A restore without a name puts back PROGMAN-\\d{8}-\\d{6}Z-2\\.INI\\.\n");
  // Within one second the copies are numbered; a slower run may cross one.
  if (BackupsIn(root)[0].substr(8, 15) == BackupsIn(root)[2].substr(8, 15)) {
    EXPECT_TRUE(std::regex_match(out.str(), listed)) << out.str();
  }
  const std::string listing = out.str();
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4) << listing;

  const std::string second = BackupsIn(root)[1];
  ASSERT_EQ(run({"restore"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "Restored PMWARDEN.BAK/" + second + "\n");
  EXPECT_EQ(ini(), mainLocked);
  ASSERT_EQ(run({"restore"}), kCtlDone) << err.str();  // on back, not undone
  EXPECT_EQ(ini(), original);
  EXPECT_EQ(run({"restore"}), kCtlRefused);  // none older is left
  EXPECT_EQ(err.str(),
            "pmwarden-ctl: no backup older than PROGMAN.INI as it is now would change it; nothing "
            "written (pmwarden-ctl backups lists the backups, and restore BACKUP puts back any of "
            "them)\n");
  EXPECT_EQ(ini(), original);
  ASSERT_EQ(run({"restore", "PMWARDEN.BAK/" + second}), kCtlDone) << err.str();
  EXPECT_EQ(ini(), mainLocked);
  ASSERT_EQ(run({"restore", "PMWARDEN.BAK/" + second}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already PMWARDEN.BAK/" + second + "; nothing written\n");

  // Twelve restores, each replacing a file kept nowhere else: the copies
  // of the three changes stay, and the oldest is still put back.
  const std::vector<std::string> changes = BackupsIn(root);
  for (int i = 0; i < 12; ++i) {
    root.write("WINDOWS/PROGMAN.INI", noRun + "; edited by hand " + std::to_string(i) + "\r\n");
    ASSERT_EQ(run({"restore", changes[0]}), kCtlDone) << err.str();
  }
  const std::vector<std::string> kept = BackupsIn(root);
  for (const std::string& c : changes)
    EXPECT_NE(std::find(kept.begin(), kept.end(), c), kept.end()) << c;
  EXPECT_EQ(kept.size(), 13u);
  EXPECT_EQ(root.read("WINDOWS/PMWARDEN.BAK/" + kept.back()), noRun + "; edited by hand 11\r\n");
  ASSERT_EQ(run({"restore", root.file("WINDOWS/PMWARDEN.BAK/" + kept.back())}), kCtlDone) << err.str();
  EXPECT_EQ(ini(), noRun + "; edited by hand 11\r\n");

  // Names that are no backup of this installation.
  root.write("OTHER/PMWARDEN.BAK/" + changes[0], "not this installation's\r\n");
  const std::string before = ini();
  for (const std::string& given :
       {root.file("OTHER/PMWARDEN.BAK/" + changes[0]), std::string("PROGMAN.INI"),
        std::string("PMWARDEN.BAK/PROGMAN-19990101-000000.INI")}) {
    EXPECT_EQ(run({"restore", given}), kCtlRefused) << given;
    EXPECT_NE(err.str().find("; nothing written (pmwarden-ctl backups lists the backups)"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(ini(), before);
  }
}

// restore puts back the whole file, also one that every other command
// refuses to write over (a NUL byte, a Ctrl-Z, a line too long): the
// refusal points to it, and the damaged file is kept as a copy of its own.
TEST_F(CompanionTest, RestoreReplacesADamagedFileAndKeepsIt) {
  const std::string good = ini();
  struct Case {
    const char* name;
    std::string damage;
    bool named, protectedFile;
  } cases[] = {
      {"a NUL byte", std::string("x\0y\r\n", 5), false, false},
      {"a NUL byte, named, write-protected", std::string("x\0y\r\n", 5), true, true},
      {"a Ctrl-Z", "\x1a", true, false},
      {"a line of 300 characters", "; " + std::string(300, 'L') + "\r\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root.file("WINDOWS/PMWARDEN.BAK"));
    root.write("WINDOWS/PROGMAN.INI", good);
    ASSERT_EQ(run({"backup"}), kCtlDone) << err.str();
    const std::string copy = BackupsIn(root)[0];
    if (c.protectedFile) {
      ASSERT_EQ(run({"protect", "on"}), kCtlDone) << err.str();
    }
    const std::string before = ini(), newest = BackupsIn(root).back();
    std::string damaged = before;
    damaged.insert(damaged.find("Group2="), c.damage);
    test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0644);
    root.write("WINDOWS/PROGMAN.INI", damaged);
    if (c.protectedFile) test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0444);

    EXPECT_EQ(run({"lock", "Games"}), kCtlRefused);
    EXPECT_NE(err.str().find("; nothing written. pmwarden-ctl backups lists the copies kept in "
                             "PMWARDEN.BAK, and restore puts one back in its place\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(run({"check"}), kCtlChanges);
    EXPECT_NE(out.str().find("pmwarden-ctl restore puts a backup back (pmwarden-ctl backups lists "
                             "them)"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(run({"diff", "restore"}), kCtlChanges) << err.str();
    EXPECT_EQ(out.str().find('\0'), std::string::npos);

    if (c.named)
      ASSERT_EQ(run({"restore", "PMWARDEN.BAK/" + copy}), kCtlDone) << err.str();
    else
      ASSERT_EQ(run({"restore"}), kCtlDone) << err.str();
    EXPECT_EQ(out.str(), "Restored PMWARDEN.BAK/" + (c.named ? copy : newest) + "\n");
    EXPECT_EQ(ini(), good);
    EXPECT_EQ(test::HostMode(root.file("WINDOWS/PROGMAN.INI")) & 0222,
              c.protectedFile ? 0u : 0200u);
    const std::vector<std::string> kept = BackupsIn(root);
    ASSERT_EQ(kept.size(), c.protectedFile ? 3u : 2u);
    EXPECT_TRUE(kept.back().starts_with("REPLACED-")) << kept.back();
    EXPECT_EQ(root.read("WINDOWS/PMWARDEN.BAK/" + kept.back()), damaged);
    EXPECT_EQ(run({"lock", "Games"}), kCtlDone) << err.str();  // Games is locked already
  }

  // A PROGMAN.INI gone from beside its copies is put back too; the other
  // commands point to them.
  std::remove(root.file("WINDOWS/PROGMAN.INI").c_str());
  EXPECT_EQ(run({"status"}), kCtlRefused);
  EXPECT_NE(err.str().find("there is no such file. Its copies are kept in PMWARDEN.BAK: pmwarden-ctl "
                           "backups lists them, and pmwarden-ctl restore puts one back; nothing done\n"),
            std::string::npos)
      << err.str();
  const std::vector<std::string> copies = BackupsIn(root);
  const std::string newest =
      *std::find_if(copies.rbegin(), copies.rend(), [](const std::string& b) { return b.starts_with("PROGMAN-"); });
  ASSERT_EQ(run({"backups"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("kept before a change   puts back the missing PROGMAN.INI\n"),
            std::string::npos)
      << out.str();
  ASSERT_EQ(run({"restore"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "Restored PMWARDEN.BAK/" + newest + "\n");
  EXPECT_EQ(ini(), good);
  EXPECT_EQ(BackupsIn(root), copies);  // nothing was there to keep

  // Gone from a protected installation, it comes back protected: PROGMAN.EXE
  // keeps its harmless text, and the copy is read-only.
  typed = {"keeper"};
  ASSERT_EQ(run({"protect", "on"}), kCtlDone) << err.str();
  const std::string exe = root.read("WINDOWS/PROGMAN.EXE");
  test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0644);
  std::remove(root.file("WINDOWS/PROGMAN.INI").c_str());
  typed = {"keeper"};
  ASSERT_EQ(run({"restore"}), kCtlDone) << err.str();
  EXPECT_EQ(root.read("WINDOWS/PROGMAN.EXE"), exe);
  EXPECT_EQ(test::HostMode(root.file("WINDOWS/PROGMAN.INI")) & 0222, 0u);
  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("\nWrite protection: on\n"), std::string::npos) << out.str();
}

// A group may be titled as an unreadable one is shown: check tells the
// two apart by the read, not by the title.
TEST_F(CompanionTest, AGroupTitledLikeAnUnreadableOneIsNoProblem) {
  fixtures::GroupSpec odd;
  odd.title = "[ERROR1] - C:\\WINDOWS\\MAIN.GRP";
  root.write("WINDOWS/MAIN.GRP", fixtures::MakeGroupFile(odd));
  EXPECT_EQ(run({"check"}), kCtlChanges);  // no password, as always here
  EXPECT_EQ(out.str().find("missing or unreadable"), std::string::npos) << out.str();
  std::remove(root.file("WINDOWS/MAIN.GRP").c_str());
  EXPECT_EQ(run({"check"}), kCtlChanges);
  EXPECT_NE(out.str().find("Group1=C:\\WINDOWS\\MAIN.GRP: the group file is missing or unreadable"),
            std::string::npos)
      << out.str();
}

TEST_F(CompanionTest, CheckNamesEachProblemAndWhatToDo) {
  // No password: anyone could undo the locks.
  EXPECT_EQ(run({"check"}), kCtlChanges);
  EXPECT_NE(out.str().find("No password is set: anyone on this host can undo the locks"),
            std::string::npos)
      << out.str();
  setPassword("KEEPER");
  typed = {"keeper"};
  ASSERT_EQ(run({"check"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "No problems found.\n");
  typed = {"keeper"};
  ASSERT_EQ(run({"status", "--json"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("\"passwordSet\": true,"), std::string::npos) << out.str();
  std::string text = ini();
  text.replace(text.find("Order= 6 5 4 2 1"), 16, "Order= 6 5 4 2 1 3 9 1");
  text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
  root.write("WINDOWS/PROGMAN.INI", text);
  std::remove(root.file("WINDOWS/STARTUP.GRP").c_str());
  typed = {"keeper"};
  EXPECT_EQ(run({"check"}), kCtlChanges);
  for (const char* finding :
       {"Group4=C:\\WINDOWS\\STARTUP.GRP: the group file is missing or unreadable",
        "Order=: 1 is listed 2 times", "Order=: 3 is a locked group", "Order=: 9 has no group line",
        "SaveSettings=1: Program Manager saves over the locks"})
    EXPECT_NE(out.str().find(finding), std::string::npos) << finding << " in\n" << out.str();
}

TEST_F(CompanionTest, CheckFindsDuplicatesStartupAndAHalfProtection) {
  std::string text = ini();
  text.replace(text.find("[Groups]\r\n"), 10,
               "[Groups]\r\nGroup1=C:\\WINDOWS\\GAMES.GRP\r\n");  // number 1 twice, GAMES.GRP twice
  text.replace(text.find("MinOnRun=0"), 10, "MinOnRun=0\r\nStartup=Games");
  root.write("WINDOWS/PROGMAN.INI", text);
  test::SetHostMode(root.file("WINDOWS/PROGMAN.INI"), 0444);  // PROGMAN.EXE still warns
  EXPECT_EQ(run({"check"}), kCtlChanges);
  for (const char* finding :
       {"Group1: 2 group lines have this number", "C:\\WINDOWS\\GAMES.GRP: 2 group lines name this file",
        "Startup=Games: a locked group is still started",
        "PROGMAN.INI is read-only but PROGMAN.EXE warns of it"})
    EXPECT_NE(out.str().find(finding), std::string::npos) << finding << " in\n" << out.str();
  EXPECT_EQ(ini(), text);  // check writes nothing
}

// check --json: each finding with its kind, the group line or key it is
// about (null for none) and its words, for a script to act on without
// reading English; the text and the exit code as without --json.
TEST_F(CompanionTest, CheckAsJsonGivesEachFindingItsKindItsSubjectAndItsWords) {
  ASSERT_EQ(run({"check"}), kCtlChanges);
  const std::string noPassword = out.str();
  std::string text = ini();
  text.replace(text.find("Order= 6 5 4 2 1"), 16, "Order= 6 5 4 2 1 3 9 1");
  text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
  root.write("WINDOWS/PROGMAN.INI", text);
  std::remove(root.file("WINDOWS/STARTUP.GRP").c_str());
  EXPECT_EQ(run({"check", "--json"}), kCtlChanges);
  EXPECT_EQ(out.str(),
            "{\"findings\": ["
            "{\"kind\": \"groupFileUnreadable\", \"group\": \"Group4\", \"key\": null, \"message\": "
            "\"Group4=C:\\\\WINDOWS\\\\STARTUP.GRP: the group file is missing or unreadable; restore it or "
            "remove the line\"}, "
            "{\"kind\": \"orderRepeated\", \"group\": \"Group1\", \"key\": \"Order\", \"message\": "
            "\"Order=: 1 is listed 2 times; list it once\"}, "
            "{\"kind\": \"orderLockedGroup\", \"group\": \"Group3\", \"key\": \"Order\", \"message\": "
            "\"Order=: 3 is a locked group; remove it from Order= (pmwarden-ctl lock or unlock writes it right)\"}, "
            "{\"kind\": \"orderUnknownGroup\", \"group\": \"Group9\", \"key\": \"Order\", \"message\": "
            "\"Order=: 9 has no group line; remove it from Order= (pmwarden-ctl lock or unlock writes it right)\"}, "
            "{\"kind\": \"saveSettingsOn\", \"group\": null, \"key\": \"SaveSettings\", \"message\": "
            "\"[Settings] SaveSettings=1: Program Manager saves over the locks on exit; turn Save Settings on Exit "
            "off (pmwarden-ctl save-settings off)\"}, "
            "{\"kind\": \"noPassword\", \"group\": null, \"key\": null, \"message\": "
            "\"" + noPassword.substr(0, noPassword.size() - 1) + "\"}]}\n");

  // Against a profile, each drift too, named by its group or key.
  root.write("lab.ini", "[PMWarden]\nWriteProtect=1\n[Locked]\nMain\n[Restrictions]\nNoRun=1\n");
  EXPECT_EQ(run({"check", "--json", "--profile", root.file("lab.ini")}), kCtlChanges);
  for (const char* finding :
       {"{\"kind\": \"profileDrift\", \"group\": \"Group1\", \"key\": null, \"message\": \"Profile: "
        "\\\"Main\\\" (Group1) is shown; the profile locks it\"}, ",
        "{\"kind\": \"profileDrift\", \"group\": null, \"key\": \"NoRun\", \"message\": \"Profile: "
        "NoRun=0; the profile has NoRun=1\"}, ",
        "{\"kind\": \"profileDrift\", \"group\": null, \"key\": \"WriteProtect\", \"message\": \"Profile: "
        "The write protection of PROGMAN.INI is off; the profile has it on\"}, "})
    EXPECT_NE(out.str().find(finding), std::string::npos) << finding << " in\n" << out.str();

  // A line Program Manager loads no group from is named by its key, the
  // lock marker no part of it.
  text = ini();
  text.replace(text.find("[Groups]\r\n"), 10, "[Groups]\r\n;[PMWarden] Group01 =C:\\WINDOWS\\X.GRP\r\n");
  root.write("WINDOWS/PROGMAN.INI", text);
  EXPECT_EQ(run({"check", "--json"}), kCtlChanges);
  EXPECT_NE(out.str().find("{\"kind\": \"noGroupLine\", \"group\": null, \"key\": \"Group01\", \"message\": "
                           "\";[PMWarden] Group01 =C:\\\\WINDOWS\\\\X.GRP: Program Manager loads no group"),
            std::string::npos)
      << out.str();

  // Nothing found: an empty list, exit 0.
  fixtures::WriteDemoWindows(root.path());
  setPassword("KEEPER");
  EXPECT_EQ(run({"check", "--json"}), kCtlDone) << out.str();
  EXPECT_EQ(out.str(), "{\"findings\": []}\n");
}

// status --profile --json: the profile as one JSON string, the same text
// that status --profile prints.
TEST_F(CompanionTest, StatusProfileAsJsonCarriesTheProfile) {
  ASSERT_EQ(run({"status", "--profile"}), kCtlDone) << err.str();
  const std::string profile = out.str();
  ASSERT_EQ(run({"status", "--profile", "--json"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "{\"profile\": \"; The state of " + windowsDir +
                           " as a PMWarden profile.\\u000a; pmwarden-ctl apply takes it as it is.\\u000a"
                           "[PMWarden]\\u000aExclusive=1\\u000aWriteProtect=0\\u000aSaveSettings=0\\u000a\\u000a"
                           "[Locked]\\u000aGames\\u000a\\u000a[Restrictions]\\u000aNoRun=0\\u000aNoClose=0\\u000a"
                           "NoSaveSettings=0\\u000aNoFileMenu=0\\u000aEditLevel=1\\u000a\"}\n");
  EXPECT_NE(profile.find("\n[Locked]\nGames\n"), std::string::npos) << profile;
}

// A title holding control characters cannot forge a line of the output
// or drive the terminal: text shows them escaped, JSON as \u escapes.
TEST_F(CompanionTest, ControlCharactersInTitlesAreShownEscaped) {
  fixtures::GroupSpec forged;
  forged.title = "Tools\n  locked  Main\x1b[2J";
  root.write("WINDOWS/MAIN.GRP", fixtures::MakeGroupFile(forged));
  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("  in use  Tools\\n  locked  Main\\x1B[2J  (Group1="), std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
  EXPECT_EQ(out.str().find("\n  locked  Main"), std::string::npos);
  // A path given by someone else, in root's refusal, is escaped too.
  if (::geteuid() == 0) {
    EXPECT_EQ(run({"--windows-dir", "/nonexistent\x1b]0;forged\x07", "status"}), kCtlRefused);
    EXPECT_EQ(err.str().find('\x1b'), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("/nonexistent\\x1B]0;forged\\x07"), std::string::npos) << err.str();
  }
  ASSERT_EQ(run({"status", "--json"}), kCtlDone);
  EXPECT_NE(out.str().find("\"title\": \"Tools\\u000a  locked  Main\\u001b[2J\""), std::string::npos)
      << out.str();
}

// One writer at a time: while another program holds the installation's
// lock, a writing command waits, then gives up with nothing written; a
// reading one goes on.
TEST_F(CompanionTest, AWriterWaitsForTheLockThenGivesUpWritingNothing) {
  const std::string before = ini();
  std::string lockErr;
  std::unique_ptr<FileLock> held = fs.lockExclusive(windowsDir + "PMWARDEN.LCK", 0, &lockErr);
  ASSERT_TRUE(held) << lockErr;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--wait", "0", "lock", "Main"},
                                             {"--wait", "0", "protect", "on"},
                                             {"--wait", "0", "backup"},
                                             {"--wait", "0", "restore"}}) {
    EXPECT_EQ(run(args), kCtlRefused) << ::testing::PrintToString(args);
    EXPECT_NE(err.str().find("PROGMAN.INI is being changed by another program (it holds " + windowsDir +
                             "PMWARDEN.LCK); waited 0 seconds. Try again when it has finished; "
                             "nothing written"),
              std::string::npos)
        << err.str();
  }
  EXPECT_EQ(ini(), before);
  EXPECT_FALSE(root.exists("WINDOWS/PMWARDEN.BAK"));
  EXPECT_EQ(run({"--wait", "0", "status"}), kCtlDone) << err.str();
  EXPECT_EQ(run({"--wait", "0", "diff", "lock", "Main"}), kCtlChanges) << err.str();
  held.reset();
  EXPECT_EQ(run({"--wait", "0", "lock", "Main"}), kCtlDone) << err.str();
  EXPECT_EQ(run({"--wait", "ten", "status"}), kCtlUsage);
}

// Only root may name another user to work as; a user unknown to the host
// is refused, with nothing read or written.
TEST_F(CompanionTest, AUserToWorkAsMustExistAndBeOneselfUnlessRoot) {
  const std::string before = ini();
  EXPECT_EQ(run({"--user", "no-such-user-pmw", "lock", "Main"}), kCtlRefused);
  EXPECT_NE(err.str().find("there is no user \"no-such-user-pmw\"; nothing done"), std::string::npos)
      << err.str();
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(run({"--user", "root", "status"}), ::geteuid() == 0 ? kCtlDone : kCtlRefused) << err.str();
}

// The password's line is read within a bound, and the reason for having
// none is told.
TEST_F(CompanionTest, AReasonForNoPasswordIsTold) {
  setPassword("SECRET");
  out.str("");
  err.str("");
  CompanionIo io{out, err, [](std::string* why) -> std::optional<std::string> {
                   *why = "the password line is longer than 255 characters";
                   return std::nullopt;
                 }};
  EXPECT_EQ(RunCompanion({"lock", "Main"}, env, fs, io), kCtlPassword);
  EXPECT_EQ(err.str(), "pmwarden-ctl: the password line is longer than 255 characters\n");
}

// A Windows directory without PROGMAN.INI is told in the companion's own
// words, naming its own option, not with the windows program's advice.
TEST_F(CompanionTest, AnUnreadableInstallationIsToldInItsOwnWords) {
  EXPECT_EQ(run({"--windows-dir", root.mkdir("empty"), "status"}), kCtlRefused);
  EXPECT_NE(err.str().find("pmwarden-ctl: cannot read " + root.file("empty") +
                           "/PROGMAN.INI: there is no such file. Give the Windows directory with "
                           "--windows-dir DIR"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("WINDIR=/path/to/WINDOWS pmwarden"), std::string::npos) << err.str();
  // A folder that is not there at all.
  EXPECT_EQ(run({"--windows-dir", root.file("nowhere"), "status"}), kCtlRefused);
  EXPECT_NE(err.str().find("Give the Windows directory with --windows-dir DIR"), std::string::npos)
      << err.str();
}

// The password set and changed without a window, with the dialogs' rules:
// the old one first when set, the new one twice, letters taken as upper
// case, at most 10; removing it has its own word.
TEST_F(CompanionTest, PasswdSetsAndChangesThePasswordWithTheDialogsRules) {
  auto record = [&] {
    SettingsRecord r{};
    EXPECT_EQ(ReadSettingsRecord(r, RecordPlace{root.file("PMWARDEN/"), root.file("PMWARDEN/pmwarden")}, fs),
              RecordOutcome::Read);
    return PasswordFromRecord(r);
  };
  typed = {"keeper", "KEEPER"};
  ASSERT_EQ(run({"passwd"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "The password is changed.\n");
  EXPECT_TRUE(record().matches("KEEPER"));
  // Each refusal writes nothing: KEEPER still opens.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::deque<std::string> typed;
    int code;
    const char* says;  // on standard error
  } refusals[] = {
      {"three wrong old passwords", {"passwd"}, {"wrong", "wrong", "wrong"}, kCtlPassword,
       "Invalid Password."},
      {"too long", {"passwd"}, {"keeper", "much too long", "much too long"}, kCtlRefused,
       "a password has at most 10 characters; nothing written"},
      {"a typo in the second entry", {"passwd"}, {"keeper", "lab2", "lab3"}, kCtlRefused,
       "Passwords do not match.  Enter them again.\n"
       "pmwarden-ctl: the new passwords did not match; nothing written\n"},
      {"three pairs that differ", {"passwd"}, {"keeper", "a", "b", "c", "d", "e", "f"}, kCtlRefused,
       "the new passwords did not match three times; nothing written"},
      {"the new one given once", {"passwd"}, {"keeper", "lab2"}, kCtlRefused,
       "the new password was given once, not twice; nothing written"},
      {"two empty entries", {"passwd"}, {"keeper", "", ""}, kCtlRefused,
       "the new password is empty; to remove the password, use passwd --remove; nothing written"},
      {"--remove with another command", {"--remove", "backup"}, {"keeper"}, kCtlUsage,
       "--remove goes with passwd"},
      {"--remove with a wrong password", {"passwd", "--remove"}, {"wrong", "wrong", "wrong"},
       kCtlPassword, "Invalid Password."},
      {"--ensure with --remove", {"passwd", "--ensure", "--remove"}, {"keeper", "x", "x"},
       kCtlUsage, "--ensure sets a password: it does not go with --remove"},
      {"--ensure with another command", {"lock", "--ensure", "Main"}, {"keeper"}, kCtlUsage,
       "--ensure goes with passwd"},
      {"--check with another command", {"lock", "--check", "Main"}, {"keeper"}, kCtlUsage,
       "--check goes with apply or passwd"},
      {"--json for backups", {"backups", "--json"}, {}, kCtlUsage, "backups answers in text only"},
      {"--json for a restore shown", {"diff", "restore", "--json"}, {}, kCtlUsage,
       "restore answers in text only"},
      {"--json for backup", {"--json", "backup"}, {"keeper"}, kCtlUsage, "backup answers in text only"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    typed = c.typed;
    EXPECT_EQ(run(c.args), c.code) << out.str();
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(record().matches("KEEPER"));
  }
  // A pair that differs is asked again: the second pair counts.
  typed = {"keeper", "lab2", "lab3", "Lab2", "lab2"};
  ASSERT_EQ(run({"passwd"}), kCtlDone) << err.str();
  EXPECT_EQ(err.str(), "pmwarden-ctl: Passwords do not match.  Enter them again.\n");
  EXPECT_TRUE(record().matches("LAB2"));
  typed = {"lab2"};
  ASSERT_EQ(run({"passwd", "--remove"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "The password is removed.\n");
  EXPECT_TRUE(record().empty());
  typed = {};
  EXPECT_EQ(run({"passwd", "--remove"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "No password is set; nothing written.\n");
  EXPECT_TRUE(record().empty());
  typed = {"lab2", "lab2"};
  ASSERT_EQ(run({"passwd"}), kCtlDone) << err.str();
  // A program file that cannot be written (a package's, for a user): said,
  // and why.
  test::FaultyFileSystem faulty(fs);
  faulty.failOn("rename");
  typed = {"lab2", "other", "other"};
  out.str("");
  err.str("");
  CompanionIo io{out, err, [this](std::string*) -> std::optional<std::string> {
                   std::string t = typed.front();
                   typed.pop_front();
                   return t;
                 }};
  EXPECT_EQ(RunCompanion({"passwd"}, env, faulty, io), kCtlRefused);
  EXPECT_NE(err.str().find("Unable to change password: the record lives at the end of " +
                           root.file("PMWARDEN/pmwarden") + ", which cannot be written"),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(record().matches("LAB2"));
}

// passwd --ensure, as a script rotates the password: the new one first,
// so that the run that finds it set already asks nothing more, writes
// nothing and records no refusal; a rotation given the current one after
// it records none either. Every wrong one that no right one follows is
// recorded, the new one too, and three tries in all end it. --check asks
// the same and writes nothing; --json answers for the script.
TEST_F(CompanionTest, PasswdEnsureTriesTheNewOneFirstAndRecordsEveryWrongTry) {
  const std::string program = root.file("PMWARDEN/pmwarden");
  auto record = [&] {
    SettingsRecord r{};
    EXPECT_EQ(ReadSettingsRecord(r, RecordPlace{root.file("PMWARDEN/"), program}, fs), RecordOutcome::Read);
    return PasswordFromRecord(r);
  };
  struct Case {
    const char* name;
    const char* before;  // the password set ("" none)
    std::vector<std::string> args;
    std::deque<std::string> typed;
    int code;
    const char* out;   // all of standard output
    const char* says;  // on standard error ("" nothing)
    const char* after;
    size_t refused, changes, unread;
  } cases[] = {
      {"the new one set already, typed in lower case", "KEEPER", {"passwd", "--ensure"},
       {"keeper", "KEEPER", "unread"}, kCtlDone,
       "The password is already the one given; nothing written.\n", "", "KEEPER", 0, 0, 1},
      {"a rotation", "KEEPER", {"passwd", "--ensure"}, {"lab2", "lab2", "keeper"}, kCtlDone,
       "The password is changed.\n", "", "LAB2", 0, 1, 0},
      {"set where none is", "", {"passwd", "--ensure"}, {"lab2", "LAB2", "unread"}, kCtlDone,
       "The password is changed.\n", "", "LAB2", 0, 1, 1},
      {"the current one wrong", "KEEPER", {"passwd", "--ensure"}, {"lab2", "lab2", "guess"},
       kCtlPassword, "", "Invalid Password.", "KEEPER", 2, 0, 0},
      {"the current one not given", "KEEPER", {"passwd", "--ensure"}, {"lab2", "lab2"}, kCtlPassword,
       "", "pmwarden-ctl: another password is set, and the current one was not given\n", "KEEPER", 1,
       0, 0},
      {"the current one right at the second try", "KEEPER", {"passwd", "--ensure"},
       {"lab2", "lab2", "guess", "keeper"}, kCtlDone, "The password is changed.\n", "Invalid Password.",
       "LAB2", 1, 1, 0},
      {"three tries in all, the new one the first", "KEEPER", {"passwd", "--ensure"},
       {"lab2", "lab2", "guess", "guess2", "keeper"}, kCtlPassword, "", "Invalid Password.", "KEEPER",
       3, 0, 1},
      {"a new one too long, refused before any try", "KEEPER", {"passwd", "--ensure"},
       {"muchtoolong", "muchtoolong", "keeper"}, kCtlRefused, "",
       "a password has at most 10 characters; nothing written", "KEEPER", 0, 0, 1},
      {"the new one given once", "KEEPER", {"passwd", "--ensure"}, {"lab2"}, kCtlRefused, "",
       "the new password was given once, not twice; nothing written", "KEEPER", 0, 0, 0},
      {"--check of a rotation", "KEEPER", {"passwd", "--ensure", "--check"}, {"lab2", "lab2", "keeper"},
       kCtlChanges, "The password would be changed; nothing written.\n", "", "KEEPER", 0, 0, 0},
      {"--check with the current one wrong", "KEEPER", {"passwd", "--ensure", "--check"},
       {"lab2", "lab2", "guess"}, kCtlPassword, "", "Invalid Password.", "KEEPER", 2, 0, 0},
      {"--check where it is set already", "KEEPER", {"passwd", "--check", "--ensure"},
       {"keeper", "keeper"}, kCtlDone, "The password is already the one given; nothing written.\n", "",
       "KEEPER", 0, 0, 0},
      {"--check where none is", "", {"passwd", "--ensure", "--check"}, {"lab2", "lab2"}, kCtlChanges,
       "The password would be set; nothing written.\n", "", "", 0, 0, 0},
      {"--check of passwd", "KEEPER", {"passwd", "--check"}, {"keeper", "lab2", "lab2"}, kCtlChanges,
       "The password would be changed; nothing written.\n", "", "KEEPER", 0, 0, 0},
      {"--check of passwd --remove", "KEEPER", {"passwd", "--remove", "--check"}, {"keeper"},
       kCtlChanges, "The password would be removed; nothing written.\n", "", "KEEPER", 0, 0, 0},
      {"--json of a rotation", "KEEPER", {"--json", "passwd", "--ensure"}, {"lab2", "lab2", "keeper"},
       kCtlDone,
       "{\"changed\": true, \"passwordSet\": true, \"passwordWasSet\": true, \"keptAsVerifier\": false}\n",
       "", "LAB2", 0, 1, 0},
      {"--json where it is set already", "KEEPER", {"passwd", "--ensure", "--json"}, {"keeper", "keeper"},
       kCtlDone,
       "{\"changed\": false, \"passwordSet\": true, \"passwordWasSet\": true, \"keptAsVerifier\": false}\n",
       "", "KEEPER", 0, 0, 0},
      {"--json of --check where none is", "", {"passwd", "--ensure", "--check", "--json"},
       {"lab2", "lab2"}, kCtlChanges,
       "{\"changed\": true, \"passwordSet\": true, \"passwordWasSet\": false, \"keptAsVerifier\": false}\n",
       "", "", 0, 0, 0},
      {"--json of a removal", "KEEPER", {"passwd", "--remove", "--json"}, {"keeper"}, kCtlDone,
       "{\"changed\": true, \"passwordSet\": false, \"passwordWasSet\": true, \"keptAsVerifier\": false}\n",
       "", "", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPassword(c.before);
    const std::string programBefore = root.read("PMWARDEN/pmwarden");
    systemLog.lines.clear();
    typed = c.typed;
    EXPECT_EQ(run(c.args), c.code) << err.str();
    EXPECT_EQ(out.str(), c.out);
    if (*c.says) {
      EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    } else {
      EXPECT_EQ(err.str(), "");
    }
    const Password after = record();
    EXPECT_EQ(after.empty(), !*c.after);
    if (*c.after) {
      EXPECT_TRUE(after.matches(c.after));
    }
    size_t refused = 0, changes = 0;
    for (const auto& line : systemLog.lines) {
      (line.kind == SystemLogKind::RefusedPassword ? refused : changes)++;
      EXPECT_NE(line.text.find("pmwarden-ctl passwd"), std::string::npos) << line.text;
      for (const char* secret : {"KEEPER", "keeper", "LAB2", "lab2", "GUESS", "guess"})
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(typed.size(), c.unread);
    // Nothing written where nothing changed: the program byte for byte.
    if (!c.changes) {
      EXPECT_EQ(root.read("PMWARDEN/pmwarden"), programBefore);
    }
  }
}

// Another program changes the password while passwd waits for the new
// one: the old password given no longer opens the record, so nothing is
// written over the other's, and passwd says why.
TEST_F(CompanionTest, PasswdWritesNothingOverAPasswordChangedMeanwhile) {
  setPassword("KEEPER");
  const RecordPlace place{root.file("PMWARDEN/"), root.file("PMWARDEN/pmwarden")};
  int asked = 0;
  out.str("");
  err.str("");
  CompanionIo io{out, err, [&](std::string*) -> std::optional<std::string> {
                   // The old password given and checked; then, before the
                   // new one is stored, the other program's change.
                   if (++asked == 2) {
                     EXPECT_EQ(ChangeStoredPassword(place, fs, "KEEPER", "OTHER", nullptr),
                               PasswordChange::Stored);
                   }
                   return asked == 1 ? "keeper" : "mine";
                 }};
  EXPECT_EQ(RunCompanion({"passwd"}, env, fs, io), kCtlRefused);
  EXPECT_NE(err.str().find("Unable to change password: another program changed the password "
                           "after it was given here (the one given no longer opens " +
                           root.file("PMWARDEN/pmwarden") + "); nothing written"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(out.str(), "");
  SettingsRecord r{};
  ASSERT_TRUE(ReadRecordAtEndOf(fs, place.programFile, r));
  EXPECT_TRUE(PasswordFromRecord(r).matches("OTHER"));
}

TEST(CompanionUsage, HelpVersionAndExitCodes) {
  test::FakeEnvironment env;
  HostFileSystem fs;
  std::ostringstream out, err;
  CompanionIo io{out, err, [](std::string*) { return std::optional<std::string>(); }};
  EXPECT_EQ(RunCompanion({"--version"}, env, fs, io), kCtlDone);
  EXPECT_EQ(out.str(), "pmwarden-ctl 2.3\n");
  EXPECT_EQ(RunCompanion({"--help"}, env, fs, io), kCtlDone);
  EXPECT_NE(out.str().find("Exit codes: 0 done, or nothing to change; 1 refused or failed"),
            std::string::npos);
  EXPECT_EQ(Utf8FromWindows1252("caf\xe9 \x80"), "caf\xc3\xa9 \xe2\x82\xac");
}

}  // namespace
}  // namespace pmw
