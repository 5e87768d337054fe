// What the companion tells in words: each change in one line, a mistake
// in the command line before any password, a finding that points to what
// this host has, the writers' lock by its file.
#include "companion_fixture.h"

namespace pmw {
namespace {

constexpr char kRestart[] = "; restart Windows for Program Manager to take it.\n";

// The demo's groups with `extra` more, titled T01, T02, ... (GroupN for
// N from 10).
void addGroups(test::TempDir& root, int extra) {
  std::string lines;
  for (int n = 1; n <= extra; ++n) {
    fixtures::GroupSpec layout;
    layout.title = (n < 10 ? "T0" : "T") + std::to_string(n);
    const std::string file = "T" + std::to_string(n) + ".GRP";
    root.write("WINDOWS/" + file, fixtures::MakeGroupFile(layout));
    lines += "Group" + std::to_string(9 + n) + "=C:\\WINDOWS\\" + file + "\r\n";
  }
  std::string text = root.read("WINDOWS/PROGMAN.INI");
  text.replace(text.find("[Groups]\r\n"), 10, "[Groups]\r\n" + lines);
  root.write("WINDOWS/PROGMAN.INI", text);
}

// Each command in turn on the demo (Games locked, EditLevel=1): what it
// answers, which names what changed and nothing else.
TEST_F(CompanionTest, EachChangeIsToldInOneLine) {
  root.write("every.ini",
             "[PMWarden]\nExclusive=1\nWriteProtect=1\nSaveSettings=1\n[Locked]\nMain\n"
             "[Restrictions]\nNoFileMenu=1\n");
  root.write("none.ini", "[PMWarden]\nExclusive=1\nWriteProtect=0\nSaveSettings=0\n");
  const struct {
    std::vector<std::string> args;
    std::string told;
  } steps[] = {
      // The demo lacks the keys Program Manager takes as 0: they are
      // written, and nothing of its state changes.
      {{"lock", "Games"}, "PROGMAN.INI written; its groups, restrictions and protection are as they were.\n"},
      {{"lock", "games"}, "PROGMAN.INI is already so; nothing written.\n"},
      // Only what moved, in the list's order, each once however named.
      {{"lock", "main", "Games", "Group2", "Accessories"}, std::string("Locked \"Accessories\", \"Main\"") + kRestart},
      {{"unlock", "Main", "Group2"}, std::string("Unlocked \"Accessories\", \"Main\"") + kRestart},
      {{"restrict", "NoRun=1", "noclose=1", "EditLevel=1"}, std::string("NoRun=1, NoClose=1") + kRestart},
      {{"restrict", "EditLevel=4"}, std::string("EditLevel=4") + kRestart},
      {{"protect", "on"}, std::string("Write protection on") + kRestart},
      {{"protect", "on"}, "PROGMAN.INI is already so; nothing written.\n"},
      {{"protect", "off"}, std::string("Write protection off") + kRestart},
      // One profile that changes everything at once, told in one line.
      {{"apply", root.file("every.ini")},
       std::string("Locked \"Main\"; unlocked \"Games\"; NoRun=0, NoClose=0, NoFileMenu=1, EditLevel=0; "
                   "write protection on; Save Settings on Exit on") +
           kRestart},
      {{"apply", root.file("every.ini")}, "PROGMAN.INI is already so; nothing written.\n"},
      {{"apply", root.file("none.ini")},
       std::string("Unlocked \"Main\"; NoFileMenu=0; write protection off; Save Settings on Exit off") + kRestart},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.args));
    ASSERT_EQ(run(step.args), kCtlDone) << err.str();
    EXPECT_EQ(out.str(), step.told);
    EXPECT_EQ(err.str(), "");
  }
  ASSERT_EQ(run({"status"}), kCtlDone);
  EXPECT_NE(out.str().find("Restrictions: NoRun=0 NoClose=0 NoSaveSettings=0 NoFileMenu=0 EditLevel=0\n"
                           "Write protection: off\nSave Settings on Exit: off\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(editorLists().second, std::vector<std::string>{});
}

// A twin title is told with its entry, a lab's many groups as the first
// ten and how many more, a title's control characters escaped; --json
// keeps every title and no words.
TEST_F(CompanionTest, TwinsManyGroupsAndOddTitlesAreToldPlainly) {
  addTwinOfMain();
  ASSERT_EQ(run({"lock", "Group7"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), std::string("Locked \"Main\" (Group7)") + kRestart);
  ASSERT_EQ(run({"unlock", "Games"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), std::string("Unlocked \"Games\"") + kRestart) << "a title of one group has no entry";

  addGroups(root, 13);
  std::vector<std::string> args{"lock"};
  for (int n = 13; n >= 1; --n) args.push_back((n < 10 ? "t0" : "t") + std::to_string(n));
  ASSERT_EQ(run(args), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), std::string("Locked \"T01\", \"T02\", \"T03\", \"T04\", \"T05\", \"T06\", \"T07\", "
                                   "\"T08\", \"T09\", \"T10\" and 3 more") +
                           kRestart);
  args[0] = "unlock";
  args.insert(args.begin(), "--json");
  ASSERT_EQ(run(args), kCtlDone) << err.str();
  EXPECT_TRUE(out.str().starts_with("{\"changed\": true, \"before\": ")) << out.str();
  EXPECT_NE(out.str().find("\"T13\""), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("restart Windows"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("Unlocked"), std::string::npos) << out.str();

  fixtures::GroupSpec forged;
  forged.title = "Tools\"; NoRun=0\n  locked  Main\x1b[2J";
  root.write("WINDOWS/MAIN.GRP", fixtures::MakeGroupFile(forged));
  ASSERT_EQ(run({"lock", "Group1"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), std::string("Locked \"Tools\"; NoRun=0\\n  locked  Main\\x1B[2J\"") + kRestart);
}

// restrict's keys and values are the command line's: a wrong one is a
// usage error told before the password is asked, with nothing read from
// the password's source and nothing written or recorded; a right one
// still asks for it.
TEST_F(CompanionTest, RestrictIsCheckedBeforeThePassword) {
  setPassword("SECRET");
  const std::string before = ini();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"restrict", "NoRun=2"}, "restrict NoRun=2: NoRun takes 0 or 1"},
      {{"restrict", "norun=-1"}, "restrict norun=-1: NoRun takes 0 or 1"},
      {{"restrict", "EditLevel=5"}, "restrict EditLevel=5: EditLevel takes 0 to 4"},
      {{"restrict", "EditLevel=10"}, "restrict EditLevel=10: EditLevel takes 0 to 4"},
      {{"restrict", "NoClose="}, "restrict NoClose=: NoClose takes 0 or 1"},
      {{"restrict", "Foo=1"},
       "restrict Foo=1: Foo is no restriction; restrict takes NoRun, NoClose, NoSaveSettings or "
       "NoFileMenu =0 or 1, or EditLevel=0 to 4"},
      {{"restrict", "=1"},
       "restrict =1: no key is named; restrict takes NoRun, NoClose, NoSaveSettings or NoFileMenu =0 "
       "or 1, or EditLevel=0 to 4"},
      // The first wrong one is told, whichever place it has.
      {{"restrict", "NoRun=1", "NoExit=1"}, "restrict NoExit=1: NoExit is no restriction; restrict takes"},
      {{"diff", "restrict", "NoRun=2"}, "restrict NoRun=2: NoRun takes 0 or 1"},
      {{"--json", "restrict", "NoFileMenu=yes"}, "restrict NoFileMenu=yes: NoFileMenu takes 0 or 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    typed = {"secret"};
    systemLog.lines.clear();
    EXPECT_EQ(run(c.args), kCtlUsage);
    EXPECT_TRUE(err.str().starts_with("pmwarden-ctl: " + c.message)) << err.str();
    EXPECT_TRUE(err.str().ends_with("\nTry 'pmwarden-ctl --help'.\n")) << err.str();
    EXPECT_EQ(err.str().find("password"), std::string::npos) << err.str();
    EXPECT_EQ(typed.size(), 1u) << "the password was asked";
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(ini(), before);
    EXPECT_FALSE(root.exists("WINDOWS/PMWARDEN.BAK"));
    EXPECT_TRUE(systemLog.lines.empty());
  }
  typed = {"secret"};
  ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  EXPECT_TRUE(typed.empty()) << "a right one asks for the password";
  EXPECT_EQ(out.str(), std::string("NoRun=1") + kRestart);
}

// With no password, check says where to set one: in the lock editor when
// the windows program is installed beside the companion, else with
// passwd; the finding's kind is the same either way.
TEST_F(CompanionTest, NoPasswordPointsToWhatThisHostHas) {
  const struct {
    const char* name;
    bool windows;
    std::string message;
  } cases[] = {
      {"beside the windows program", true,
       "No password is set: anyone on this host can undo the locks with pmwarden-ctl or pmwarden; set one "
       "in the lock editor's Password menu"},
      {"alone", false,
       "No password is set: anyone on this host can undo the locks with pmwarden-ctl; set one with "
       "pmwarden-ctl passwd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRecord record = InitialSettingsRecord();
    const std::string program = std::string(1000, '\x7f') + std::string(record.begin(), record.end());
    std::filesystem::remove(root.file("PMWARDEN/pmwarden"));
    if (c.windows) root.write("PMWARDEN/pmwarden", program);
    // The companion's own record, which a host without the windows reads.
    root.write("PMWARDEN/pmwarden-ctl", program);
    EXPECT_EQ(run({"check"}), kCtlChanges) << err.str();
    EXPECT_EQ(out.str(), c.message + "\n");
    EXPECT_EQ(run({"check", "--json"}), kCtlChanges) << err.str();
    EXPECT_EQ(out.str(), "{\"findings\": [{\"kind\": \"noPassword\", \"group\": null, \"key\": null, "
                         "\"message\": \"" + c.message + "\"}]}\n");
  }
  // And passwd, as it says, sets one there: check finds nothing then.
  typed = {"KEEPER", "KEEPER"};
  ASSERT_EQ(run({"passwd"}), kCtlDone) << err.str();
  EXPECT_EQ(run({"check"}), kCtlDone) << out.str();
  EXPECT_EQ(out.str(), "No problems found.\n");
}

// The writers' lock that cannot be taken is named as its file, never in
// words a keeper could take for a group PMWarden locks.
TEST_F(CompanionTest, TheWritersLockIsToldAsItsFile) {
  const std::string before = ini();
  std::filesystem::create_directory(root.file("WINDOWS/PMWARDEN.LCK"));
  for (const char* command : {"lock", "unlock"}) {
    EXPECT_EQ(run({command, "Main"}), kCtlRefused) << command;
    EXPECT_TRUE(err.str().starts_with("pmwarden-ctl: Cannot take the writers' lock file PMWARDEN.LCK, "
                                      "through which the writers of PROGMAN.INI take turns: "))
        << err.str();
    EXPECT_NE(err.str().find(root.file("WINDOWS/PMWARDEN.LCK")), std::string::npos) << err.str();
    EXPECT_TRUE(err.str().ends_with("; nothing written\n")) << err.str();
    EXPECT_EQ(err.str().find("cannot be locked"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  EXPECT_EQ(ini(), before);
}

}  // namespace
}  // namespace pmw
