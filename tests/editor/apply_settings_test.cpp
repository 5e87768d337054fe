#include "editor/apply_settings.h"
#include "editor/installation_change.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup_loading.h"
#include "fixtures/demo_windows.h"
#include "fixtures/group_file.h"
#include "support/faulty_file_system.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

// The demo installation loaded as at start-up, with its groups scanned and
// sorted as the editor's lists hold them.
class ApplySettingsTest : public ::testing::Test {
 protected:
  ApplySettingsTest() : windowsDir(fixtures::WriteDemoWindows(root.path()) + "/") {
    t.env.variables["WINDIR"] = windowsDir;
    std::string err;
    EXPECT_TRUE(LoadInstallation(fs, t.env, windowsDir, &inst, &err)) << err;
    choices = inst.choices;
  }
  std::string ini() const { return root.read("WINDOWS/PROGMAN.INI"); }
  bool iniReadOnly() const { return (test::HostMode(root.file("WINDOWS/PROGMAN.INI")) & 0222) == 0; }
  // OK on `on`; the outcome, and all it says when it failed.
  ::testing::AssertionResult apply(FileSystem& on) {
    last = ChangeInstallation(inst, choices, on, t.env, false, 0);
    if (last.done()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << static_cast<int>(last.status) << ": "
                                         << last.words;
  }
  ChangeOutcome last;

  test::TempDir root;
  std::string windowsDir;
  HostFileSystem fs;
  test::TestServices t{fs};
  Services services = t.services();
  Installation inst;
  const ProgmanSettings& settings = inst.settings;
  EditorChoices choices;
};

TEST_F(ApplySettingsTest, OkWithoutChangesReordersTheGroupsAndWritesTheRestrictions) {
  choices.restrictions[kEditLevel] = 1;
  ASSERT_TRUE(apply(fs));
  EXPECT_EQ(ini(),
            "[Settings]\r\nWindow=60 28 565 388 1\r\nSaveSettings=0\r\nMinOnRun=0\r\n"
            "AutoArrange=1\r\nOrder= 6 5 4 2 1\r\n\r\n[Groups]\r\n"
            "Group2=C:\\WINDOWS\\ACCESSOR.GRP\r\nGroup5=C:\\WINDOWS\\APPLICAT.GRP\r\n"
            "Group1=C:\\WINDOWS\\MAIN.GRP\r\nGroup6=C:\\PMWARDEN\\PMWARDEN.GRP\r\n"
            "Group4=C:\\WINDOWS\\STARTUP.GRP\r\n;[PMWarden]Group3=C:\\WINDOWS\\GAMES.GRP\r\n\r\n"
            "[Restrictions]\r\nNoRun=0\r\nEditLevel=1\r\nNoClose=0\r\nNoSaveSettings=0\r\n"
            "NoFileMenu=0\r\n");
  EXPECT_TRUE(t.messages.shown.empty());
}

TEST_F(ApplySettingsTest, RestrictionsAndWriteProtectionFollowTheChoices) {
  choices.restrictions[kNoRun] = 1;
  choices.restrictions[kNoFileMenu] = 1;
  choices.restrictions[kEditLevel] = 4;
  choices.writeProtect = true;
  ASSERT_TRUE(apply(fs));
  EXPECT_NE(ini().find("NoRun=1\r\nEditLevel=4\r\nNoClose=0\r\nNoSaveSettings=0\r\nNoFileMenu=1"),
            std::string::npos);
  EXPECT_EQ(settings.Restrictions[kNoRun], 1);
  EXPECT_EQ(settings.Restrictions[kEditLevel], 4);
  EXPECT_EQ(settings.WriteProtect, 1);
  EXPECT_TRUE(iniReadOnly());

  // A second OK in the same run, now unticked: writable, whatever it was.
  choices.writeProtect = false;
  choices.restrictions[kEditLevel] = 0;
  ASSERT_TRUE(apply(fs));
  EXPECT_FALSE(iniReadOnly());
  EXPECT_NE(ini().find("EditLevel=0\r\n"), std::string::npos);
  EXPECT_TRUE(t.messages.shown.empty());
}

// Each restriction is one row of kRestrictionKeys, whatever the table
// holds: a key's choice reaches its own line and its own setting and is
// read back so from the file saved, every other key left as it was; a
// value beyond the key's range is written as 0.
TEST_F(ApplySettingsTest, EachRestrictionKeyTravelsAloneFromChoiceToFileAndBack) {
  for (size_t k = 0; k < kRestrictionCount; ++k) {
    const RestrictionKey& row = kRestrictionKeys[k];
    SCOPED_TRACE(row.key);
    for (const auto& [chosen, written] : {std::pair{row.highest, row.highest}, {row.highest + 1, 0}}) {
      IniLineStore now, saved;
      ProgmanSettings before, after;
      ASSERT_TRUE(LoadProgmanIni(now, before, windowsDir, fs));
      choices.restrictions = ChoicesFromSettings(before).restrictions;
      choices.restrictions[k] = chosen;
      ASSERT_TRUE(apply(fs));
      EXPECT_EQ(settings.Restrictions[k], written);
      EXPECT_NE(ini().find("\r\n" + std::string(row.key) + "=" + std::to_string(written) + "\r\n"),
                std::string::npos)
          << ini();
      ASSERT_TRUE(LoadProgmanIni(saved, after, windowsDir, fs));
      for (size_t other = 0; other < kRestrictionCount; ++other)
        EXPECT_EQ(after.Restrictions[other], other == k ? written : before.Restrictions[other])
            << kRestrictionKeys[other].key;
    }
  }
}

TEST_F(ApplySettingsTest, PreviewShowsWhatOkWouldWriteAndWritesNothing) {
  const std::string before = ini();
  choices.restrictions[kEditLevel] = 1;
  // Lock Accessories (Group2), tick Disable RUN and the protection.
  choices.lock.push_back(choices.use.front());
  choices.use.erase(choices.use.begin());
  choices.restrictions[kNoRun] = 1;
  choices.writeProtect = true;
  std::string preview = PreviewOf(inst, choices, fs);
  EXPECT_TRUE(preview.starts_with("--- PROGMAN.INI (now)\n+++ PROGMAN.INI (after OK)\n@@ ")) << preview;
  for (const char* change : {"-Order= 6 5 4 2 1\n+Order= 6 5 4 1\n",
                             "+;[PMWarden]Group2=C:\\WINDOWS\\ACCESSOR.GRP\n",
                             "-NoRun=0\n+NoRun=1\n", "+NoClose=0\n"})
    EXPECT_NE(preview.find(change), std::string::npos) << change << " in\n" << preview;
  EXPECT_TRUE(preview.ends_with("\nWrite protection of PROGMAN.INI: will be turned on.\n")) << preview;
  EXPECT_EQ(ini(), before);
  EXPECT_FALSE(iniReadOnly());
  EXPECT_EQ(settings.Restrictions[kNoRun], 0);  // the settings in force are not touched either

  // Once written, the same choices would change nothing.
  ASSERT_TRUE(apply(fs));
  EXPECT_EQ(PreviewOf(inst, choices, fs),
            "PROGMAN.INI would not change.\nWrite protection of PROGMAN.INI: stays on.\n");
}

TEST_F(ApplySettingsTest, FailedSaveKeepsTheOldFileAndSetsNoProtection) {
  std::string before = ini();
  test::FaultyFileSystem faulty(fs);
  faulty.failOn("rename");  // the backup copy takes a new name by renameNoReplace
  choices.restrictions[kNoRun] = 1;
  choices.writeProtect = true;
  EXPECT_FALSE(apply(faulty));
  EXPECT_EQ(last.status, ChangeStatus::NotSaved);
  EXPECT_NE(last.words.find("PROGMAN.INI"), std::string::npos) << last.words;
  EXPECT_EQ(ini(), before);
  EXPECT_FALSE(iniReadOnly());
}

// A protected file whose save fails stays protected, both halves.
TEST_F(ApplySettingsTest, AFailedSaveOfAProtectedFileLeavesItProtected) {
  ASSERT_TRUE(ProtectProgmanIni(windowsDir, fs));
  const std::string before = ini();
  test::FaultyFileSystem faulty(fs);
  faulty.failOn("rename");
  choices.restrictions[kNoRun] = 1;
  choices.writeProtect = false;
  EXPECT_FALSE(apply(faulty));
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(ReadProtection(windowsDir, fs), Protection::On);
}

// The backup promised before every save: when it cannot be made, nothing
// is written and the reason names the folder.
TEST_F(ApplySettingsTest, ABackupThatCannotBeMadeStopsTheSave) {
  const std::string before = ini();
  root.write("WINDOWS/PMWARDEN.BAK", "a file where the folder should be");
  choices.restrictions[kNoRun] = 1;
  EXPECT_FALSE(apply(fs));
  EXPECT_EQ(last.status, ChangeStatus::NotSaved);
  EXPECT_NE(last.words.find("PROGMAN.INI was not saved: its backup in " + windowsDir +
                            "PMWARDEN.BAK could not be made"),
            std::string::npos)
      << last.words;
  EXPECT_EQ(ini(), before);
}

// A protection that PROGMAN.EXE cannot take is found before anything is
// written: nothing is saved, and the result says why.
TEST_F(ApplySettingsTest, AProtectionThatCannotBeSetWritesNothing) {
  const std::string before = ini();
  std::filesystem::resize_file(root.file("WINDOWS/PROGMAN.EXE"), 1000);
  choices.restrictions[kNoRun] = 1;
  choices.writeProtect = true;
  EXPECT_FALSE(apply(fs));
  EXPECT_EQ(last.status, ChangeStatus::ProgmanExeFailed);
  EXPECT_EQ(last.words, "PROGMAN.EXE is too short to be Program Manager's (1000 bytes)");
  EXPECT_FALSE(iniReadOnly());
  EXPECT_EQ(ini(), before);
  EXPECT_FALSE(root.exists("WINDOWS/PMWARDEN.BAK"));
}

// Restrictions that come before the groups, with a key missing and a group
// file named like that key: the key is written inside its own section and
// every group line survives.
TEST(ApplySettingsSections, RestrictionsBeforeGroupsKeepEveryGroupLine) {
  test::TempDir root;
  root.write("WINDOWS/NORUN.GRP", fixtures::MakeGroupFile({"Norun Tools", {}}));
  root.write("WINDOWS/MAIN.GRP", fixtures::MakeGroupFile({"Main", {}}));
  root.write("WINDOWS/PROGMAN.INI",
             "[Restrictions]\r\nNoClose=1\r\n\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\NORUN.GRP\r\n"
             "Group2=C:\\WINDOWS\\MAIN.GRP\r\n");
  std::string windowsDir = root.file("WINDOWS") + "/";
  HostFileSystem fs;
  test::TestServices t{fs};
  Installation inst;
  std::string err;
  ASSERT_TRUE(LoadInstallation(fs, t.env, windowsDir, &inst, &err)) << err;
  EditorChoices choices = inst.choices;
  choices.lock.push_back(choices.use.back());  // "Norun Tools"
  choices.use.pop_back();
  choices.restrictions[kNoRun] = 1;
  choices.restrictions[kNoClose] = 1;
  const ChangeOutcome result = ChangeInstallation(inst, choices, fs, t.env, false, 0);
  ASSERT_EQ(result.status, ChangeStatus::Written) << result.words;
  EXPECT_EQ(root.read("WINDOWS/PROGMAN.INI"),
            "[Restrictions]\r\nNoClose=1\r\nNoRun=1\r\nNoSaveSettings=0\r\nNoFileMenu=0\r\n"
            "EditLevel=0\r\n\r\n[Groups]\r\nGroup2=C:\\WINDOWS\\MAIN.GRP\r\n"
            ";[PMWarden]Group1=C:\\WINDOWS\\NORUN.GRP\r\n");
}

}  // namespace
}  // namespace pmw
