// The commands on files where a key's line is not what a search for its
// name finds: comments, longer keys, blanks around a key, a number spelt
// with a leading zero. Each reads and writes the line Program Manager
// reads as the key, and leaves every other line as it was.
#include "companion_fixture.h"

namespace pmw {
namespace {

class KeyLinesTest : public CompanionTest {
 protected:
  // The demo's PROGMAN.INI with `from` replaced by `to`; its text then.
  std::string demoWith(const std::string& from, const std::string& to) {
    std::string text = ini();
    text.replace(text.find(from), from.size(), to);
    root.write("WINDOWS/PROGMAN.INI", text);
    return text;
  }
};

// Turning Save Settings off keeps every other byte, as the windows' own
// write does: a line other saves would cut stays whole, and only a file
// that is none of Program Manager's is refused, in both programs' words.
TEST_F(KeyLinesTest, SaveSettingsOffRefusesWhatTheWindowsRefuse) {
  const std::string line303 = std::string(303, 'L');
  std::string text = demoWith("SaveSettings=0\r\n", "SaveSettings=1\r\n; " + line303 + "\r\n");
  ASSERT_EQ(run({"save-settings", "off"}), kCtlDone) << err.str();
  text.replace(text.find("SaveSettings=1"), 14, "SaveSettings=0");
  EXPECT_EQ(ini(), text);

  text = demoWith("SaveSettings=0\r\n", "SaveSettings=1\r\nNUL=" + std::string(1, '\0') + "\r\n");
  EXPECT_EQ(run({"save-settings", "off"}), kCtlRefused);
  EXPECT_NE(err.str().find("PROGMAN.INI does not look like Program Manager's PROGMAN.INI (line 4 holds "
                           "a NUL byte"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(ini(), text);
}

// A comment above the real key says nothing of Save Settings on Exit: it
// is off, the command says so and writes nothing, status agrees.
TEST_F(KeyLinesTest, ACommentedSaveSettingsIsNotTheSetting) {
  const std::string text = demoWith("SaveSettings=0\r\n", ";SaveSettings=1\r\nSaveSettings=0\r\n");
  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("Save Settings on Exit: off\n"), std::string::npos) << out.str();
  ASSERT_EQ(run({"save-settings", "off"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "Save Settings on Exit is off already; nothing written.\n");
  EXPECT_EQ(ini(), text);

  // The real key on: it is the one turned off, the comment kept.
  const std::string on = demoWith(";SaveSettings=1\r\nSaveSettings=0\r\n", ";SaveSettings=0\r\nSaveSettings=1\r\n");
  ASSERT_EQ(run({"save-settings", "off"}), kCtlDone) << err.str();
  std::string expected = on;
  expected.replace(expected.find("\r\nSaveSettings=1"), 16, "\r\nSaveSettings=0");
  EXPECT_EQ(ini(), expected);
  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("Save Settings on Exit: off\n"), std::string::npos) << out.str();
}

// restrict writes the line that holds the key, whatever stands above it
// in the section; every other line stays byte for byte.
TEST_F(KeyLinesTest, RestrictWritesTheKeysOwnLine) {
  const struct {
    const char* above;
  } cases[] = {{";NoRun was 1 until 1994"}, {"NoRunOnce=1"}, {";NoRun=1"}, {"NoRun 1"}};
  // What restrict writes without the line above, which it must write
  // with it too, the line kept.
  const std::string demo = ini();
  ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  const std::string plain = ini();
  for (const auto& c : cases) {
    root.write("WINDOWS/PROGMAN.INI", demo);
    demoWith("NoRun=0\r\n", std::string(c.above) + "\r\nNoRun=0\r\n");
    ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << c.above << ": " << err.str();
    EXPECT_EQ(out.str(), "NoRun=1; restart Windows for Program Manager to take it.\n");
    std::string expected = plain;
    expected.replace(expected.find("\r\nNoRun=1\r\n"), 11, "\r\n" + std::string(c.above) + "\r\nNoRun=1\r\n");
    EXPECT_EQ(ini(), expected) << c.above;
    ASSERT_EQ(run({"status"}), kCtlDone);
    EXPECT_NE(out.str().find("Restrictions: NoRun=1 "), std::string::npos) << c.above << ": " << out.str();
    ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone);
    EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n") << c.above;
  }
}

// Blanks around a group line's key: still Group1, so its number stays in
// Order= when another group is locked, and leaves it when it is locked.
TEST_F(KeyLinesTest, AGroupKeyWithBlanksAroundItKeepsItsPlaceInOrder) {
  demoWith("Group1=", "  Group1  = ");
  ASSERT_EQ(run({"lock", "Accessories"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("Order= 6 5 4 1\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("\r\nGroup1  = C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("Order= 6 5 4\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("\r\n;[PMWarden]Group1  = C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
  ASSERT_EQ(run({"unlock", "Group1"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("Order= 6 5 4 1\r\n"), std::string::npos) << ini();
}

// Group01 is no group Program Manager loads ("Group%d" of 1 is Group1):
// it is not listed, its line is kept, its number leaves Order= at the
// next write, and check names the line.
TEST_F(KeyLinesTest, GroupZeroOneIsNoGroup) {
  demoWith("Group1=", "Group01=");
  ASSERT_EQ(run({"status"}), kCtlDone);
  EXPECT_EQ(out.str().find("Main"), std::string::npos) << out.str();
  EXPECT_EQ(run({"lock", "Main"}), kCtlRefused);
  EXPECT_EQ(run({"check"}), kCtlChanges);
  EXPECT_NE(out.str().find("Group01=C:\\WINDOWS\\MAIN.GRP: Program Manager loads no group from this "
                           "line (a group's key is Group and its number, as Group1); correct its key "
                           "or remove the line\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("Order=: 1 has no group line"), std::string::npos) << out.str();
  ASSERT_EQ(run({"lock", "Accessories"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("Order= 6 5 4\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("\r\nGroup01=C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
}

// Order= and Startup= are read by the same rule: a comment naming a group
// is none of them.
TEST_F(KeyLinesTest, CheckReadsOrderAndStartupByTheKeyRule) {
  demoWith("Order= 6 5 4 2 1\r\n", ";Order= 6 5 4 2 1 3\r\nOrder= 6 5 4 2 1\r\n;Startup=Games\r\n");
  EXPECT_EQ(run({"check"}), kCtlChanges);
  EXPECT_EQ(out.str().find("Order=: 3"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("Startup="), std::string::npos) << out.str();
  demoWith(";Startup=Games\r\n", " Startup = Games\r\n");
  EXPECT_EQ(run({"check"}), kCtlChanges);
  EXPECT_NE(out.str().find("Startup=Games: a locked group is still started"), std::string::npos) << out.str();
}

// Headers are read as the profile service reads them, by the reader and
// both writers alike: blanks around the header or its name are no part of
// it, and what follows its "]" says nothing (Wine's Program Manager loads
// the groups under " [Groups]" and "[ Groups ]" too).
TEST_F(KeyLinesTest, ASectionHeaderWithBlanksIsTheSection) {
  // " [Restrictions]": its keys are written where they are, no second
  // section appended that Program Manager would never read.
  demoWith("[Restrictions]\r\n", " [Restrictions] \r\n");
  ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("\r\n [Restrictions] \r\nNoRun=1\r\nEditLevel=1\r\nNoClose=0\r\n"),
            std::string::npos) << ini();
  EXPECT_EQ(ini().find("\r\n[Restrictions]"), std::string::npos) << ini();

  // "[ Groups ]; all": its groups are listed, locked and unlocked.
  demoWith(" [Restrictions] \r\n", "[Restrictions]\r\n");
  demoWith("[Groups]\r\n", "[ Groups ]; all\r\n");
  ASSERT_EQ(run({"lock", "Main"}), kCtlDone) << err.str();
  EXPECT_NE(ini().find("[ Groups ]; all\r\nGroup2="), std::string::npos) << ini();
  EXPECT_NE(ini().find(";[PMWarden]Group1=C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("Order= 6 5 4 2\r\n"), std::string::npos) << ini();

  // "[Settings] " with Save Settings on, and a byte-order mark before the
  // first header (the mark kept): read as on, turned off in place.
  const std::string plain = ini();
  for (const char* header : {"\t[settings] \r\n", "\xEF\xBB\xBF[Settings]\r\n"}) {
    SCOPED_TRACE(header);
    std::string text = plain;
    text.replace(text.find("[Settings]\r\n"), 12, header);
    text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
    root.write("WINDOWS/PROGMAN.INI", text);
    ASSERT_EQ(run({"status"}), kCtlDone);
    EXPECT_NE(out.str().find("Save Settings on Exit: on\n"), std::string::npos) << out.str();
    ASSERT_EQ(run({"save-settings", "off"}), kCtlDone) << err.str();
    text.replace(text.find("SaveSettings=1"), 14, "SaveSettings=0");
    EXPECT_EQ(ini(), text);
  }
}

// "Written" and "turned off" only of what the file is found to hold when
// read again: here a mount that drops what is written to PROGMAN.INI.
TEST_F(KeyLinesTest, AChangeThatTheFileDoesNotHoldAfterwardsIsNotCalledDone) {
  demoWith("SaveSettings=0", "SaveSettings=1");
  const std::string before = ini();
  test::FaultyFileSystem dropping(fs);
  dropping.dropRenamesOnto("PROGMAN.INI");
  const struct {
    std::vector<std::string> args;
    std::string told;
  } cases[] = {
      {{"save-settings", "off"},
       "pmwarden-ctl: Save Settings on Exit could not be turned off: PROGMAN.INI still has it on "
       "when read again after SaveSettings=0 was written\n"},
      {{"restrict", "NoRun=1", "EditLevel=3"},
       "pmwarden-ctl: PROGMAN.INI was written, but read again: NoRun is 0, not 1; EditLevel is 1, "
       "not 3\n"},
      {{"lock", "Main"}, "pmwarden-ctl: PROGMAN.INI was written, but read again: Main (Group1) is not locked\n"},
      {{"unlock", "Games"},
       "pmwarden-ctl: PROGMAN.INI was written, but read again: Games (Group3) is not shown\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream said, told;
    CompanionIo io{said, told, [](std::string*) -> std::optional<std::string> { return std::nullopt; }};
    EXPECT_EQ(RunCompanion(c.args, env, dropping, io), kCtlHalfDone) << c.args[0];
    EXPECT_EQ(said.str(), "") << c.args[0];
    EXPECT_EQ(told.str(), c.told);
    EXPECT_EQ(ini(), before) << c.args[0];
  }
}

}  // namespace
}  // namespace pmw
