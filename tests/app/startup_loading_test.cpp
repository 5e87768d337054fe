#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "access/settings_record.h"
#include "app/startup_loading.h"
#include "fixtures/demo_windows.h"
#include "progman/ini_lines.h"
#include "support/child_process.h"
#include "support/fakes.h"
#include "support/test_account.h"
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
  // The loading alone: what it asks to be told is in `out`, and nothing
  // is shown or printed.
  void start() {
    Services s = t.services();
    out = LoadAtStartup(state, s);
    EXPECT_TRUE(t.messages.shown.empty());
    EXPECT_FALSE(t.app.terminationRequested());
    EXPECT_FALSE(t.app.ended());
  }
  bool terminates() const { return out.next == StartupOutcome::Next::Terminate; }
  TempDir dir;
  HostFileSystem fs;
  test::TestServices t;
  std::string exe, windows;
  ProgramState state;
  StartupOutcome out;
};

TEST_F(StartupTest, LoadsTheDemoInstallation) {
  start();
  EXPECT_TRUE(out.notices.empty());
  EXPECT_FALSE(terminates());
  EXPECT_EQ(state.ProgramDir, dir.file("PMWARDEN/"));
  EXPECT_EQ(state.ProgramFile, exe);
  EXPECT_EQ(state.WindowsDir, windows + "/");
  EXPECT_EQ(t.app.helpFile(), dir.file("PMWARDEN/PMWARDEN.HLP"));
  EXPECT_TRUE(state.CurrentPassword.empty());
  ASSERT_NE(state.Opened, nullptr);
  EXPECT_EQ(state.Opened->store.IniLines.size(), state.Opened->store.IniLinesUpper.size());
  EXPECT_EQ(state.Opened->settings.SaveSettings, 0);
  EXPECT_EQ(state.Opened->settings.Restrictions[kEditLevel], 1);
  EXPECT_EQ(state.Opened->settings.WriteProtect, 0);
  EXPECT_EQ(state.Opened->store.IniLines.back(), "NoFileMenu=0");
  EXPECT_FALSE(state.PasswordAccepted);
  EXPECT_FALSE(state.UninstallMode);
  CloseFile(state);
  EXPECT_EQ(state.Opened, nullptr);
}

TEST_F(StartupTest, ReadOnlyProgmanIniIsTheWriteProtectState) {
  test::SetHostMode(windows + "/PROGMAN.INI", 0444);
  start();
  EXPECT_EQ(state.Opened->settings.WriteProtect, 1);
  EXPECT_FALSE(terminates());
}

TEST_F(StartupTest, MissingProgmanIniIsToldOnceAndEndsTheStart) {
  std::filesystem::remove(windows + "/PROGMAN.INI");
  start();
  ASSERT_EQ(out.notices.size(), 1u);
  EXPECT_EQ(out.notices[0].text, "An error occurred while trying to read the PROGMAN.INI file.");
  EXPECT_EQ(out.notices[0].kind, MessageKind::Error);
  EXPECT_EQ(out.notices[0].buttons, kButtonAbort);
  EXPECT_TRUE(terminates());
  EXPECT_EQ(state.Opened->settings.WriteProtect, 0);
  // Standard error says which file, why, and how to point PMWarden at one.
  EXPECT_EQ(state.StartupFailure,
            "PMWarden: cannot read " + windows + "/PROGMAN.INI: there is no such file.\n"
            "PMWarden looks for PROGMAN.INI in the Windows directory: $WINDIR when set, else the Wine "
            "prefix's drive_c/windows ($WINEPREFIX, or ~/.wine), else the current folder.\n"
            "Point it at yours, for example: WINDIR=/path/to/WINDOWS pmwarden\n"
            "A folder chosen in PMWarden's windows is kept in "
            "$XDG_CONFIG_HOME/pmwarden/pmwarden.conf and comes after $WINEPREFIX, before ~/.wine.\n");
}

TEST_F(StartupTest, UnreadableRecordIsToldAndStartUpGoesOnToItsEnd) {
  dir.write("PMWARDEN/pmwarden", "too short for a record");
  start();
  ASSERT_EQ(out.notices.size(), 1u);
  EXPECT_EQ(out.notices[0].text, "Unable to start PMWarden.  Please re-install it.");
  EXPECT_EQ(out.notices[0].kind, MessageKind::Error);
  EXPECT_EQ(out.notices[0].buttons, kButtonAbort);
  EXPECT_TRUE(terminates());
  ASSERT_NE(state.Opened, nullptr);
  EXPECT_FALSE(state.Opened->store.IniLines.empty());  // PROGMAN.INI was still loaded
}

// The windows program installed without write bits (mode 555) starts
// with its password: reading the record needs read access only.
TEST_F(StartupTest, ReadOnlyExecutableStartsWithItsPassword) {
  SettingsRecord record = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(record, "KEEPER"));
  dir.write("PMWARDEN/pmwarden", "ELF" + std::string(record.begin(), record.end()));
  test::SetHostMode(exe, 0555);
  start();
  EXPECT_TRUE(out.notices.empty());
  EXPECT_FALSE(terminates());
  EXPECT_TRUE(state.CurrentPassword.matches("KEEPER"));
}

TEST_F(StartupTest, CarriedOverRecordEndsTheProgramBeforeLoading) {
  SettingsRecord old = InitialSettingsRecord();
  dir.write("PMWARDEN/PMWARDEN.OLD", std::string(old.begin(), old.end()));
  start();
  EXPECT_EQ(out.next, StartupOutcome::Next::EndNow);
  EXPECT_EQ(state.Opened, nullptr);
  ASSERT_EQ(out.notices.size(), 1u);
  EXPECT_EQ(out.notices[0].text,
            "Installation of new version of PMWarden completed.\rRestart it now to run the new version.");
  EXPECT_EQ(out.notices[0].kind, MessageKind::Information);
  EXPECT_EQ(out.notices[0].buttons, kButtonOK);
}

// Started as root on a folder that others than its owner may write, the
// windows program goes no further: a planted link there could make root
// read or write any file.
TEST_F(StartupTest, AsRootAFolderThatOthersMayWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root is refused";
  test::SetHostMode(windows, 0777);
  start();
  ASSERT_EQ(out.notices.size(), 1u);
  EXPECT_EQ(out.notices[0].kind, MessageKind::Error);
  EXPECT_NE(out.notices[0].text.find("it may be written by others than its owner (mode 0777)"),
            std::string::npos)
      << out.notices[0].text;
  EXPECT_TRUE(terminates());
  EXPECT_EQ(state.Opened, nullptr);  // nothing of it was read
  EXPECT_NE(state.StartupFailure.find("chmod go-w " + windows), std::string::npos) << state.StartupFailure;
  EXPECT_NE(state.StartupFailure.find("PMWARDEN_USER=USER pmwarden"), std::string::npos);
}

// A Windows directory that is not there, run as root: told as the
// PROGMAN.INI that cannot be read, with how to point PMWarden at one.
TEST_F(StartupTest, AsRootAMissingWindowsDirectoryIsToldWithTheAdvice) {
  t.env.variables["WINDIR"] = dir.file("nowhere");
  start();
  ASSERT_EQ(out.notices.size(), 1u);
  EXPECT_EQ(out.notices[0].text, "An error occurred while trying to read the PROGMAN.INI file.");
  EXPECT_TRUE(terminates());
  EXPECT_NE(state.StartupFailure.find("Point it at yours, for example: WINDIR=/path/to/WINDOWS pmwarden"),
            std::string::npos)
      << state.StartupFailure;
}

// Started as root on a user's folder, the windows program reads and
// writes there as that user: what it writes is the user's, and a link the
// user planted to a root-only file leads nowhere. In a child process, as
// the rights taken last for the process's life.
TEST_F(StartupTest, AsRootOnAUsersFolderItWorksWithThatUsersRights) {
  test::TestAccount account;
  ASSERT_TRUE(account.made()) << account.error();
  test::SetHostMode(dir.path(), 0755);
  account.own(windows);
  TempDir secrets;
  const std::string secret = secrets.write("secret.conf", "SECRET\r\n");
  test::SetHostMode(secret, 0600);

  // What the child saw, as bits of its exit code.
  enum : int { kLoaded = 1, kAsTheUser = 2, kSavedAsTheUser = 4, kLinkRefused = 8 };
  auto child = [&]() -> int {
    int seen = 0;
    start();
    if (state.Opened && !terminates()) seen |= kLoaded;
    if (::geteuid() == account.uid()) seen |= kAsTheUser;
    std::string err;
    struct stat st {};
    if (state.Opened && SaveProgmanIni(state.Opened->store, state.WindowsDir, fs, &err) &&
        ::stat((windows + "/PROGMAN.INI").c_str(), &st) == 0 && st.st_uid == account.uid())
      seen |= kSavedAsTheUser;
    // The user swaps PROGMAN.INI for a link to root's file.
    std::filesystem::remove(windows + "/PROGMAN.INI");
    std::filesystem::create_symlink(secret, windows + "/PROGMAN.INI");
    IniLineStore store;
    ProgmanSettings settings;
    if (!LoadProgmanIni(store, settings, state.WindowsDir, fs)) seen |= kLinkRefused;
    return seen;
  };
  const std::optional<int> seen = test::ExitCodeOfChild(child);
  ASSERT_TRUE(seen) << "the child did not end by itself";
  EXPECT_EQ(*seen, kLoaded | kAsTheUser | kSavedAsTheUser | kLinkRefused);
  EXPECT_EQ(test::ReadHostFile(secret), "SECRET\r\n");
  EXPECT_EQ(::geteuid(), 0u);  // the test process itself is still root
}

// Started by root from a menu in a user's folder without PROGMAN.INI
// (no WINDIR), root works there with the user's rights: no folder chooser
// is offered then, since a second folder would be worked on with them,
// and the box says how to name the directory instead. Run as root alone
// in its own folder, the chooser is offered. In a child process, as the
// rights taken last for the process's life.
TEST_F(StartupTest, AsRootWithAUsersRightsTakenNoFolderChooserIsOffered) {
  test::TestAccount account;
  ASSERT_TRUE(account.made()) << account.error();
  t.env.variables.erase("WINDIR");
  test::SetHostMode(dir.path(), 0755);
  const std::string rootsOwn = dir.mkdir("roots-home");
  t.env.current = rootsOwn;
  start();
  ASSERT_TRUE(out.progmanIniUnreadable);
  EXPECT_TRUE(MayChooseWindowsDirectory(state));
  EXPECT_EQ(ProgmanIniTriedMessage(out, state, MayChooseWindowsDirectory(state)).buttons,
            kButtonYes | kButtonNo);

  const std::string usersHome = dir.mkdir("users-home");
  account.own(usersHome);
  t.env.current = usersHome;
  enum : int { kAsTheUser = 1, kNotOffered = 2, kToldHow = 4 };
  auto child = [&]() -> int {
    int seen = 0;
    ProgramState fresh;
    Services s = t.services();
    StartupOutcome outcome = LoadAtStartup(fresh, s);
    if (::geteuid() == account.uid()) seen |= kAsTheUser;
    if (outcome.progmanIniUnreadable && !MayChooseWindowsDirectory(fresh)) seen |= kNotOffered;
    Message box = ProgmanIniTriedMessage(outcome, fresh, MayChooseWindowsDirectory(fresh));
    if (box.buttons == kButtonOK &&
        box.text == "PMWarden could not read " + usersHome + "/PROGMAN.INI: there is no such file.\r\r"
                    "No Windows directory was named, so PMWarden looked in the folder it was "
                    "started in, " + usersHome + ".\r\rStart PMWarden again with the Windows "
                    "directory named, for example: WINDIR=/path/to/WINDOWS pmwarden")
      seen |= kToldHow;
    return seen;
  };
  const std::optional<int> seen = test::ExitCodeOfChild(child);
  ASSERT_TRUE(seen) << "the child did not end by itself";
  EXPECT_EQ(*seen, kAsTheUser | kNotOffered | kToldHow);
}

}  // namespace
}  // namespace pmw
