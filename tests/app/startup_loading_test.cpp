#include <gtest/gtest.h>

#include <filesystem>

#include "access/settings_record.h"
#include "app/startup_loading.h"
#include "fixtures/demo_windows.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : t(fs) {
    SettingsRecord record = InitialSettingsRecord();
    exe = dir.write("PMWARDEN/pmwarden", "ELF" + std::string(record.begin(), record.end()));
    windows = fixtures::WriteDemoWindows(dir.path());
    t.env.executable = exe;
    t.env.variables["WINDIR"] = windows;
  }
  void start() {
    Services s = t.services();
    ReadFile(state, s);
  }
  TempDir dir;
  HostFileSystem fs;
  test::TestServices t;
  std::string exe, windows;
  ProgramState state;
};

TEST_F(StartupTest, LoadsTheDemoInstallation) {
  start();
  EXPECT_TRUE(t.messages.shown.empty());
  EXPECT_FALSE(t.app.terminationRequested());
  EXPECT_EQ(state.ProgramDir, dir.file("PMWARDEN/"));
  EXPECT_EQ(state.ProgramFile, exe);
  EXPECT_EQ(state.WindowsDir, windows + "/");
  EXPECT_EQ(t.app.helpFile(), dir.file("PMWARDEN/PMWARDEN.HLP"));
  EXPECT_TRUE(state.CurrentPassword.empty());
  ASSERT_NE(state.Ini, nullptr);
  EXPECT_EQ(state.Ini->IniLines.size(), state.Ini->IniLinesUpper.size());
  EXPECT_EQ(state.Settings.SaveSettings, 0);
  EXPECT_EQ(state.Settings.EditLevel, 1);
  EXPECT_EQ(state.Settings.WriteProtect, 0);
  EXPECT_EQ(state.Ini->IniLines.back(), "NoFileMenu=0");
  EXPECT_FALSE(state.PasswordAccepted);
  EXPECT_FALSE(state.UninstallMode);
  CloseFile(state);
  EXPECT_EQ(state.Ini, nullptr);
}

TEST_F(StartupTest, ReadOnlyProgmanIniIsTheWriteProtectState) {
  test::SetHostMode(windows + "/PROGMAN.INI", 0444);
  start();
  EXPECT_EQ(state.Settings.WriteProtect, 1);
  EXPECT_FALSE(t.app.terminationRequested());
}

TEST_F(StartupTest, MissingProgmanIniIsToldOnceAndEndsTheStart) {
  std::filesystem::remove(windows + "/PROGMAN.INI");
  start();
  ASSERT_EQ(t.messages.shown.size(), 1u);
  EXPECT_EQ(t.messages.shown[0].text, "An error occurred while trying to read the PROGMAN.INI file.");
  EXPECT_TRUE(t.app.terminationRequested());
  EXPECT_EQ(state.Settings.WriteProtect, 0);
}

TEST_F(StartupTest, UnreadableRecordIsToldAndStartUpGoesOnToItsEnd) {
  test::SetHostMode(exe, 0555);  // the record cannot be opened for writing
  start();
  ASSERT_EQ(t.messages.shown.size(), 1u);
  EXPECT_EQ(t.messages.shown[0].text, "Unable to start PMWarden.  Please re-install it.");
  EXPECT_TRUE(t.app.terminationRequested());
  ASSERT_NE(state.Ini, nullptr);
  EXPECT_FALSE(state.Ini->IniLines.empty());  // PROGMAN.INI was still loaded
}

TEST_F(StartupTest, CarriedOverRecordEndsTheProgramBeforeLoading) {
  SettingsRecord old = InitialSettingsRecord();
  dir.write("PMWARDEN/PMWARDEN.OLD", std::string(old.begin(), old.end()));
  start();
  EXPECT_TRUE(t.app.ended());
  EXPECT_EQ(state.Ini, nullptr);
}

}  // namespace
}  // namespace pmw
