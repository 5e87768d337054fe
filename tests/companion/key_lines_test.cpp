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
    EXPECT_EQ(out.str(), "PROGMAN.INI written.\n");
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

}  // namespace
}  // namespace pmw
