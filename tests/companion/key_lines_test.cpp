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

// A [Settings] header with a blank before it is one for the profile
// service, which sets the key in the first such section, but not for the
// reader, which reads the second: written, the setting still reads as on.
// Neither command says it is off, and neither says why not as "nothing
// written" when the file was written.
TEST_F(KeyLinesTest, SaveSettingsThatStillReadsOnAfterTheWriteIsNotCalledOff) {
  std::string text = ini();
  text = " [Settings]\r\nMinOnRun=0\r\n\r\n" + text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
  root.write("WINDOWS/PROGMAN.INI", text);
  EXPECT_EQ(run({"save-settings", "off"}), kCtlHalfDone);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "pmwarden-ctl: Save Settings on Exit could not be turned off: PROGMAN.INI still has it on "
            "when read again after SaveSettings=0 was written\n");
  ASSERT_EQ(run({"status"}), kCtlDone);
  EXPECT_NE(out.str().find("Save Settings on Exit: on\n"), std::string::npos) << out.str();

  // A profile asking for it off: written (the groups in order, the keys
  // filled in) but not off; then, with nothing left that a write would
  // change, not "already so" either.
  ASSERT_EQ(run({"status", "--profile"}), kCtlDone);
  std::string profile = out.str();
  profile.replace(profile.find("SaveSettings=1"), 14, "SaveSettings=0");
  standardInput = profile;
  EXPECT_EQ(run({"apply", "-"}), kCtlHalfDone);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "pmwarden-ctl: PROGMAN.INI was written, but read again: Save Settings on Exit is "
                       "on, not off\n");
  const std::string now = ini();
  EXPECT_EQ(run({"apply", "-"}), kCtlRefused);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "pmwarden-ctl: PROGMAN.INI cannot be brought to what was asked: Save Settings on Exit is "
            "on, not off; nothing written\n");
  EXPECT_EQ(ini(), now);
}

// A file system that takes the new PROGMAN.INI and keeps the old, as a
// mount that drops what is written to it: the rename onto PROGMAN.INI is
// reported done and does nothing.
class DroppingFileSystem : public HostFileSystem {
 public:
  bool rename(const std::string& from, const std::string& to, std::string* err) override {
    if (!to.ends_with("/PROGMAN.INI")) return HostFileSystem::rename(from, to, err);
    return HostFileSystem::remove(from, err);
  }
  bool renameNoReplace(const std::string& from, const std::string& to, bool* taken,
                       std::string* err) override {
    if (!to.ends_with("/PROGMAN.INI")) return HostFileSystem::renameNoReplace(from, to, taken, err);
    if (taken) *taken = false;
    return HostFileSystem::remove(from, err);
  }
};

// "Written" only of what the file is found to hold when read again.
TEST_F(KeyLinesTest, AChangeThatTheFileDoesNotHoldAfterwardsIsNotCalledWritten) {
  const std::string before = ini();
  DroppingFileSystem dropping;
  std::ostringstream said, told;
  CompanionIo io{said, told, [](std::string*) -> std::optional<std::string> { return std::nullopt; }};
  EXPECT_EQ(RunCompanion({"restrict", "NoRun=1", "EditLevel=3"}, env, dropping, io), kCtlHalfDone);
  EXPECT_EQ(said.str(), "");
  EXPECT_EQ(told.str(),
            "pmwarden-ctl: PROGMAN.INI was written, but read again: NoRun is 0, not 1; EditLevel is 1, "
            "not 3\n");
  EXPECT_EQ(ini(), before);

  told.str("");
  EXPECT_EQ(RunCompanion({"lock", "Main"}, env, dropping, io), kCtlHalfDone);
  EXPECT_EQ(told.str(), "pmwarden-ctl: PROGMAN.INI was written, but read again: Main (Group1) is not "
                        "locked\n");
  EXPECT_EQ(ini(), before);
}

}  // namespace
}  // namespace pmw
