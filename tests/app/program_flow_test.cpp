// The ways through the program's windows, as a user takes them: the real
// windows, offscreen, with message boxes answered by script and the
// windows the program opens worked while they are shown.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <QTimer>
#include "editor/activation_checks.h"

#include "access/password_dialogs.h"
#include "app/intro_window.h"
#include "app/program_windows.h"
#include "app/restart_dialog.h"
#include "editor/lock_editor.h"
#include "fixtures/demo_windows.h"
#include "progman/write_protection.h"
#include "support/faulty_file_system.h"
#include "support/window_harness.h"

namespace pmw {
namespace {

using test::WhenShown;

// PROGMAN.EXE's message as Program Manager has it, and as the protection
// patches it.
constexpr char kWarningText[] =
    "The file progman.ini is write-protected. New settings can not be saved.";
constexpr char kHarmlessText[] =
    "Press [ENTER] or click on the OK button to start.                      ";

// The demo's [Settings] with its Order= line as the locks leave it.
std::string demoSettings(const std::string& order) {
  return "[Settings]\r\nWindow=60 28 565 388 1\r\nSaveSettings=0\r\nMinOnRun=0\r\n"
         "AutoArrange=1\r\nOrder=" + order + "\r\n\r\n";
}

class ProgramFlowTest : public test::WindowTest {
 protected:
  ProgramFlowTest() {
    std::string windowsDir = fixtures::WriteDemoWindows(w.root.path());
    w.test.env.variables["WINDIR"] = windowsDir;
    w.state.Restart = RestartPolicy{3, std::chrono::milliseconds(0)};
  }
  ~ProgramFlowTest() override { windows.destroy(); }

  void create(Services& services) { CreateProgramWindows(windows, w.state, services); }
  void create() { create(w.services); }
  TIntroPage& intro() { return *windows.IntroPage; }
  TDualListDlg& editor() { return *windows.dualListDlg(); }
  TRestartWindows& restart() { return *windows.restartWindows(); }
  TPasswordDlg& password() { return *windows.passwordDlg(); }

  void showIntro() {
    intro().show();
    ASSERT_TRUE(test::WaitFor([&] { return intro().activations() > 0; }));
  }
  // A script that the restart command runs: it records each call in
  // <root>/restarts and exits with `status`.
  void restartCommand(int status) {
    std::string script = w.root.file("restart.sh");
    w.root.write("restart.sh", "#!/bin/sh\necho restart >> '" + w.root.file("restarts") +
                                   "'\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    w.test.env.variables["PMWARDEN_RESTART_COMMAND"] = script;
  }
  int restarts() const {
    if (!w.root.exists("restarts")) return 0;
    std::string text = w.root.read("restarts");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // The demo's PROGMAN.INI with Save Settings on Exit on; its text.
  std::string demoWithSaveSettingsOn() {
    std::string text = fixtures::DemoProgmanIni();
    text.replace(text.find("SaveSettings=0"), 14, "SaveSettings=1");
    w.root.write("WINDOWS/PROGMAN.INI", text);
    return text;
  }
  std::vector<std::string> items(const forms::ListBox* list) const {
    std::vector<std::string> texts;
    for (int i = 0; i < list->itemCount(); ++i) texts.push_back(list->itemText(i));
    return texts;
  }
  void select(forms::ListBox* list, const std::string& text) {
    for (int i = 0; i < list->itemCount(); ++i)
      if (list->itemText(i) == text) list->setSelected(i, true);
  }
  std::string ini() const { return w.root.read("WINDOWS/PROGMAN.INI"); }
  bool iniReadOnly() const {
    return (test::HostMode(w.root.file("WINDOWS/PROGMAN.INI")) & 0222) == 0;
  }
  std::string exeMessage() const {
    return w.root.read("WINDOWS/PROGMAN.EXE").substr(107 * 512 + 250, 71);
  }

  test::WindowsInstallation w;
  test::Watchdog watchdog;
  ProgramWindows windows;
};

// A window waited for that never comes fails the test that waited: here
// the restart dialog, which nothing shows.
TEST_F(ProgramFlowTest, AWindowWaitedForAndNeverShownFailsTheTest) {
  create();
  bool answered = false;
  WhenShown(restart(), [&] { answered = true; });
  EXPECT_NONFATAL_FAILURE(test::FailPendingShowings(), "RestartWindows was waited for but never shown");
  EXPECT_FALSE(answered);
}

// The typical run: lock two groups, Disable RUN, Full Restrictions, Write
// Protect, OK; a refused restart brings the dialog back; Cancel Restart
// leads to the intro window, and OK there reaches the editor again
// without the password and with the lists as they were left.
TEST_F(ProgramFlowTest, TypicalRunWritesTheLocksAndOffersTheRestart) {
  restartCommand(1);
  create();
  w.state.CurrentPassword = Password::FromClearText("SECRET");
  showIntro();

  WhenShown(password(), [&] {
    QTest::keyClicks(password().Password, "secret");
    password().OKBtn->click();
  });
  WhenShown(editor(), [&] {
    EXPECT_FALSE(intro().isVisible());
    select(editor().SrcList, "Accessories");
    select(editor().SrcList, "Applications");
    editor().IncludeBtn->click();
    editor().CheckBox1->click();
    editor().RadioButton5->click();
    editor().WriteProtect->click();
    WhenShown(restart(), [&] {
      WhenShown(restart(), [&] { restart().BitBtn2->click(); });
      restart().BitBtn1->click();  // refused: the dialog comes back
    });
    editor().OKBtn->click();
  });
  ::testing::internal::CaptureStderr();
  intro().BitBtn1->click();
  // The refusal is said on standard error, not only by the dialog coming back.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "PMWarden: the restart command \"" + w.root.file("restart.sh") + "\" exited with status 1\n"),
            std::string::npos);

  EXPECT_EQ(restarts(), 1);
  EXPECT_TRUE(intro().isVisible());
  EXPECT_TRUE(w.state.PasswordAccepted);
  EXPECT_EQ(ini(), demoSettings(" 6 4 1") +  // the locked groups' numbers leave Order=
                       "[Groups]\r\nGroup1=C:\\WINDOWS\\MAIN.GRP\r\n"
                       "Group6=C:\\PMWARDEN\\PMWARDEN.GRP\r\nGroup4=C:\\WINDOWS\\STARTUP.GRP\r\n"
                       ";[PMWarden]Group2=C:\\WINDOWS\\ACCESSOR.GRP\r\n"
                       ";[PMWarden]Group5=C:\\WINDOWS\\APPLICAT.GRP\r\n"
                       ";[PMWarden]Group3=C:\\WINDOWS\\GAMES.GRP\r\n\r\n"
                       "[Restrictions]\r\nNoRun=1\r\nEditLevel=4\r\nNoClose=0\r\n"
                       "NoSaveSettings=0\r\nNoFileMenu=0\r\n");
  EXPECT_TRUE(iniReadOnly());
  EXPECT_EQ(exeMessage(), kHarmlessText);
  // The refusal is a box as well, saying what to mend.
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(w.test.messages.shown[0].buttons, kButtonOK);
  EXPECT_EQ(w.test.messages.shown[0].text,
            "Windows could not be restarted: the restart command \"" + w.root.file("restart.sh") +
                "\" exited with status 1.\r\rCheck PMWARDEN_RESTART_COMMAND, the command that "
                "restarts Windows, then select Restart Windows again; or select Cancel Restart "
                "and restart Windows yourself.");

  // Back in: no password, the lists as left; untick the protection, and
  // Cancel leads back without the restart dialog.
  int restartShowings = restart().activations();
  WhenShown(editor(), [&] {
    EXPECT_EQ(items(editor().DstList),
              (std::vector<std::string>{"Accessories", "Applications", "Games"}));
    EXPECT_TRUE(editor().WriteProtect->isChecked());
    editor().CancelBtn->click();
  });
  intro().BitBtn1->click();
  EXPECT_EQ(restart().activations(), restartShowings);
  EXPECT_TRUE(intro().isVisible());
  EXPECT_EQ(password().activations(), 1);
}

// Cancel throws the edits away: OK on the intro window opens the editor
// on PROGMAN.INI as it is then (with what another program wrote
// meanwhile), and OK there writes none of what was cancelled.
TEST_F(ProgramFlowTest, CancelDropsTheEditsAndTheEditorOpensOnTheFileAsItIs) {
  create();
  showIntro();
  WhenShown(editor(), [&] {
    select(editor().SrcList, "Accessories");
    editor().IncludeBtn->click();
    editor().CheckBox1->click();
    editor().RadioButton5->click();
    ASSERT_EQ(items(editor().DstList), (std::vector<std::string>{"Accessories", "Games"}));
    QTest::keyClick(&editor(), Qt::Key_Escape);
  });
  intro().BitBtn1->click();
  EXPECT_EQ(ini(), fixtures::DemoProgmanIni()) << "Cancel wrote something";

  // Meanwhile another program turns Disable EXIT on.
  std::string theirs = ini();
  theirs.replace(theirs.find("NoRun=0\r\n"), 9, "NoRun=0\r\nNoClose=1\r\n");
  w.root.write("WINDOWS/PROGMAN.INI", theirs);

  std::string preview;
  WhenShown(editor(), [&] {
    EXPECT_EQ(items(editor().DstList), std::vector<std::string>{"Games"});
    EXPECT_EQ(items(editor().SrcList), (std::vector<std::string>{"Accessories", "Applications",
                                                                 "Main", "PMWarden", "StartUp"}));
    EXPECT_FALSE(editor().CheckBox1->isChecked());
    EXPECT_TRUE(editor().CheckBox2->isChecked());
    EXPECT_TRUE(editor().RadioButton2->isChecked());
    preview = PreviewOf(*w.state.Opened, editor().CurrentChoices(), w.fs);
    WhenShown(restart(), [&] { restart().BitBtn2->click(); });
    editor().OKBtn->click();
  });
  intro().BitBtn1->click();
  EXPECT_EQ(preview.find("NoRun=1"), std::string::npos) << preview;
  EXPECT_EQ(preview.find("EditLevel=4"), std::string::npos) << preview;
  EXPECT_EQ(preview.find("+;[PMWarden]Group2"), std::string::npos) << preview;
  EXPECT_NE(ini().find("[Restrictions]\r\nNoRun=0\r\nNoClose=1\r\nEditLevel=1\r\n"),
            std::string::npos) << ini();
  EXPECT_NE(ini().find("\r\nGroup2=C:\\WINDOWS\\ACCESSOR.GRP\r\n"), std::string::npos) << ini();
  EXPECT_TRUE(w.test.messages.shown.empty());
}

// The first showing too opens on the file as it is: another program that
// wrote while the intro window waited is seen, not overwritten.
TEST_F(ProgramFlowTest, TheEditorFirstShownAfterAnotherProgramWroteShowsWhatItWrote) {
  create();
  showIntro();
  std::string theirs = ini();
  theirs.replace(theirs.find("Group2=C:"), 9, ";[PMWarden]Group2=C:");
  theirs.replace(theirs.find("NoRun=0\r\n"), 9, "NoRun=1\r\n");
  w.root.write("WINDOWS/PROGMAN.INI", theirs);
  WhenShown(editor(), [&] {
    EXPECT_EQ(items(editor().DstList), (std::vector<std::string>{"Accessories", "Games"}));
    EXPECT_TRUE(editor().CheckBox1->isChecked());
    editor().CancelBtn->click();
  });
  intro().BitBtn1->click();
  EXPECT_EQ(ini(), theirs);
}

TEST_F(ProgramFlowTest, OkWithoutProtectionLeavesTheFilesWritableAndTheTextOriginal) {
  // Protected before: unticking writes it writable and puts the text back.
  ProtectProgmanIni(w.root.file("WINDOWS/"), w.fs);
  ASSERT_TRUE(iniReadOnly());
  create();
  showIntro();
  WhenShown(editor(), [&] {
    editor().WriteProtect->setChecked(false);
    WhenShown(restart(), [&] { restart().BitBtn2->click(); });
    editor().OKBtn->click();
  });
  intro().BitBtn1->click();
  EXPECT_FALSE(iniReadOnly());
  EXPECT_EQ(exeMessage(), kWarningText);
  EXPECT_NE(ini().find("[Restrictions]\r\nNoRun=0\r\nEditLevel=1\r\n"), std::string::npos);
}

// Save Settings on after a confirmed edit: the warning, and on Yes the
// program shrinks to an icon until its timer restores it.
TEST_F(ProgramFlowTest, YesToTheSaveSettingsWarningShrinksTheProgramUntilTheTimer) {
  create();
  showIntro();
  intro().Timer1->setInterval(50);
  w.test.messages.setNextAnswer(ModalResult::Yes);
  bool shownWhileMinimized = false;
  WhenShown(editor(), [&] {
    w.state.Opened->settings.SaveSettings = 1;  // turned on while the editor was open
    WhenShown(restart(), [&] {
      shownWhileMinimized = w.test.app.minimized() || restart().isMinimized();
      ASSERT_TRUE(test::WaitFor([&] { return !w.test.app.minimized(); }));
      EXPECT_FALSE(intro().Timer1->enabled());
      restart().BitBtn2->click();
    });
    editor().OKBtn->click();
  });
  intro().BitBtn1->click();
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  const Message& warning = w.test.messages.shown[0];
  EXPECT_EQ(warning.text,
            "Make sure that the Program Manager option \"Save Settings on Exit\" is NOT "
            "checked.\r\rTo change it now, select the YES button.  PMWarden will shrink to an "
            "icon (it will restore to normal in 10 seconds)and you can verify that the program "
            "manager is correct.\r\r");
  EXPECT_EQ(warning.text.size(), 255u);
  EXPECT_EQ(warning.kind, MessageKind::Warning);
  EXPECT_EQ(warning.buttons, kButtonYes | kButtonNo | kButtonHelp);
  EXPECT_EQ(warning.helpContext, 4);
  EXPECT_TRUE(shownWhileMinimized);
  EXPECT_TRUE(intro().isVisible());
}

// Without a restart command, Restart Windows ends the program; a box
// first says that Windows is to be restarted by hand (the window used to
// just close), and standard error still says it.
TEST_F(ProgramFlowTest, RestartWithoutACommandSaysSoInABoxBeforeTheProgramEnds) {
  create();
  showIntro();
  WhenShown(editor(), [&] {
    WhenShown(restart(), [&] { restart().BitBtn1->click(); });
    editor().OKBtn->click();
  });
  ::testing::internal::CaptureStderr();
  intro().BitBtn1->click();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "PMWarden: Windows must now be restarted for the new settings to take effect.\n"),
            std::string::npos);
  EXPECT_TRUE(w.test.app.ended());
  EXPECT_EQ(w.test.app.exitCode(), 0);
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Information);
  EXPECT_EQ(w.test.messages.shown[0].buttons, kButtonOK);
  EXPECT_EQ(w.test.messages.shown[0].text,
            "Windows must now be restarted for the new settings to take effect.\r\rNo restart "
            "command is set (PMWARDEN_RESTART_COMMAND), so PMWarden ends now: close Program "
            "Manager (or Windows, or its Wine or DOSBox session) and start it again yourself.");
}

TEST_F(ProgramFlowTest, WrongPasswordOrCancelAtTheGateEndsTheProgram) {
  create();
  w.state.CurrentPassword = Password::FromClearText("SECRET");
  showIntro();
  WhenShown(password(), [&] { password().CancelBtn->click(); });
  intro().BitBtn1->click();
  EXPECT_FALSE(intro().isVisible());
  EXPECT_TRUE(w.test.app.terminationRequested());
  EXPECT_FALSE(w.state.PasswordAccepted);
  EXPECT_EQ(editor().activations(), 0);
}

// Lines that hold no key though a key's name stands in them, and a group
// key with blanks around it, as Program Manager reads them: Save Settings
// on Exit is off, so the editor is reached without a restart; Main is
// listed; Disable RUN writes the real NoRun line and keeps the comment.
TEST_F(ProgramFlowTest, TheEditorReadsAndWritesTheLinesProgramManagerReadsAsKeys) {
  std::string text = fixtures::DemoProgmanIni();
  for (auto [from, to] : {std::pair<std::string, std::string>{"SaveSettings=0\r\n", ";SaveSettings=1\r\nSaveSettings=0\r\n"},
                          {"NoRun=0\r\n", ";NoRun was 1 until 1994\r\nNoRun=0\r\n"},
                          {"Group1=", "  Group1  = "}})
    text.replace(text.find(from), from.size(), to);
  w.root.write("WINDOWS/PROGMAN.INI", text);
  restartCommand(0);
  create();
  EXPECT_EQ(w.state.Opened->settings.SaveSettings, 0);
  showIntro();
  bool reached = false;
  WhenShown(editor(), [&] {
    reached = true;
    EXPECT_EQ(items(editor().SrcList), (std::vector<std::string>{"Accessories", "Applications", "Main",
                                                                  "PMWarden", "StartUp"}));
    EXPECT_FALSE(editor().CheckBox1->isChecked());
    editor().CheckBox1->click();
    WhenShown(restart(), [&] { restart().BitBtn2->click(); });
    editor().OKBtn->click();
  });
  intro().BitBtn1->click();
  EXPECT_TRUE(reached);
  EXPECT_TRUE(w.test.messages.shown.empty()) << w.test.messages.texts().front();
  EXPECT_EQ(restarts(), 0);
  EXPECT_NE(ini().find("\r\n;SaveSettings=1\r\nSaveSettings=0\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("[Restrictions]\r\n;NoRun was 1 until 1994\r\nNoRun=1\r\nEditLevel=1\r\n"),
            std::string::npos) << ini();
  EXPECT_NE(ini().find("Order= 6 5 4 2 1\r\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("\r\nGroup1  = C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
}

// Save Settings on Exit in force: the editor turns it off and asks for the
// restart before anything can be changed; refused every time, it gives up
// after the set number of attempts, says so and ends the program.
TEST_F(ProgramFlowTest, SaveSettingsOnIsTurnedOffAndARefusedRestartEndsTheProgram) {
  std::string text = demoWithSaveSettingsOn();
  ProtectProgmanIni(w.root.file("WINDOWS/"), w.fs);
  restartCommand(1);
  create();
  ASSERT_EQ(w.state.Opened->settings.SaveSettings, 1);

  // Nothing to do for the user: the editor closes itself.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(editor().showModal(), ModalResult::Cancel);
  // Each refusal is said on standard error: which command, and how.
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string refusal = "PMWarden: the restart command \"" + w.root.file("restart.sh") +
                              "\" exited with status 1\n";
  size_t told = 0;
  for (size_t at = said.find(refusal); at != std::string::npos; at = said.find(refusal, at + 1)) ++told;
  EXPECT_EQ(told, 3u) << said;
  std::string expected = text;
  expected.replace(expected.find("SaveSettings=1"), 14, "SaveSettings=0");
  EXPECT_EQ(ini(), expected);  // the one key, every other byte as it was
  EXPECT_TRUE(iniReadOnly());  // protected before, and so after
  EXPECT_EQ(restarts(), 3);
  ASSERT_EQ(w.test.messages.texts(),
            (std::vector<std::string>{
                "Save Settings on exit must be turned off before you can use PMWarden.Windows "
                "will now restart with it turned off.",
                "Windows could not be restarted.\r\rSave Settings on Exit has been turned off in "
                "PROGMAN.INI, but Program Manager keeps it on until Windows restarts. Restart "
                "Windows, then start PMWarden again."}));
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Information);
  EXPECT_EQ(w.test.messages.shown[1].kind, MessageKind::Error);
  EXPECT_TRUE(w.test.app.ended());
  EXPECT_EQ(w.test.app.exitCode(), 1);
}

// Written, Save Settings on Exit still reads as on (here the mount drops
// what is written to PROGMAN.INI): a restart would only bring this start
// back, for ever. The editor says so and ends without one.
TEST_F(ProgramFlowTest, SaveSettingsThatStillReadsOnAfterTheWriteEndsWithoutARestart) {
  const std::string text = demoWithSaveSettingsOn();
  restartCommand(0);
  test::FaultyFileSystem dropping(w.fs);
  dropping.dropRenamesOnto("PROGMAN.INI");
  test::TestServices services(dropping);
  services.env = w.test.env;
  Services s = services.services();
  create(s);
  ASSERT_EQ(w.state.Opened->settings.SaveSettings, 1);
  EXPECT_EQ(editor().showModal(), ModalResult::Cancel);
  EXPECT_EQ(restarts(), 0);
  EXPECT_EQ(ini(), text);
  ASSERT_EQ(services.messages.texts(),
            (std::vector<std::string>{
                "Save Settings on exit must be turned off before you can use PMWarden.Windows "
                "will now restart with it turned off.",
                "Save Settings on Exit could not be turned off: PROGMAN.INI still has it on when read "
                "again after SaveSettings=0 was written.\r\rWindows is not restarted, as Program "
                "Manager would start with it on again. Turn it off in Program Manager's Options "
                "menu, then start PMWarden again."}));
  EXPECT_EQ(services.messages.shown[1].kind, MessageKind::Error);
  EXPECT_TRUE(services.app.ended());
  EXPECT_EQ(services.app.exitCode(), 1);
}

// A PROGMAN.INI that is none of Program Manager's (a NUL byte) is not
// written for Save Settings either, as pmwarden-ctl refuses it: told in
// its words, and the program ends without a restart, which would only
// come back here.
TEST_F(ProgramFlowTest, SaveSettingsInAFileThatIsNoneOfProgramManagersIsRefused) {
  std::string text = demoWithSaveSettingsOn();
  text.insert(text.find("[Groups]"), std::string("NUL=\0\r\n", 7));
  w.root.write("WINDOWS/PROGMAN.INI", text);
  restartCommand(0);
  create();
  ASSERT_EQ(w.state.Opened->settings.SaveSettings, 1);
  EXPECT_EQ(editor().showModal(), ModalResult::Cancel);
  EXPECT_EQ(restarts(), 0);
  EXPECT_EQ(ini(), text);
  ASSERT_EQ(w.test.messages.shown.size(), 2u);
  EXPECT_EQ(w.test.messages.shown[1].text.find(w.root.file("WINDOWS/PROGMAN.INI") +
                                               " does not look like Program Manager's PROGMAN.INI"),
            0u)
      << w.test.messages.shown[1].text;
  EXPECT_EQ(w.test.messages.shown[1].kind, MessageKind::Error);
  EXPECT_TRUE(w.test.app.ended());
  EXPECT_EQ(w.test.app.exitCode(), 1);
}

// The pause between attempts does not freeze the windows: the event loop
// runs on (here a timer ticks) between one refusal and the next.
TEST_F(ProgramFlowTest, TheRestartRetryWaitsWithoutFreezingTheWindows) {
  demoWithSaveSettingsOn();
  restartCommand(1);
  w.state.Restart = RestartPolicy{2, std::chrono::milliseconds(300)};
  create();
  int ticksBetweenAttempts = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticksBetweenAttempts += restarts() == 1; });
  ticker.start(10);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(editor().showModal(), ModalResult::Cancel);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(restarts(), 2);
  EXPECT_GE(ticksBetweenAttempts, 5);
}

TEST_F(ProgramFlowTest, SaveSettingsOnWithAnAcceptedRestartEndsAtOnce) {
  demoWithSaveSettingsOn();
  restartCommand(0);
  create();
  EXPECT_EQ(editor().showModal(), ModalResult::Cancel);
  EXPECT_EQ(restarts(), 1);
  EXPECT_TRUE(w.test.app.ended());
  EXPECT_EQ(w.test.app.exitCode(), 0);
  EXPECT_NE(ini().find("SaveSettings=0"), std::string::npos);
}

// A save that fails reaches the general error report; PROGMAN.INI is as
// it was and the editor stays open, so no restart dialog claims the locks.
TEST_F(ProgramFlowTest, FailedSaveIsReportedAndTheEditorStaysOpen) {
  std::string before = ini();
  test::FaultyFileSystem faulty(w.fs);
  test::TestServices failing(faulty);
  failing.env = w.test.env;
  Services services = failing.services();
  create(services);
  showIntro();
  WhenShown(editor(), [&] {
    faulty.failOn("rename");  // the backup copy takes a new name by renameNoReplace
    editor().CheckBox1->click();
    editor().OKBtn->click();
    EXPECT_TRUE(editor().isVisible());
    ASSERT_EQ(failing.messages.shown.size(), 1u);
    EXPECT_EQ(failing.messages.shown[0].kind, MessageKind::Error);
    EXPECT_NE(failing.messages.shown[0].text.find("PROGMAN.INI"), std::string::npos);
    editor().CancelBtn->click();
  });
  intro().BitBtn1->click();
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(restart().activations(), 0);
}

// Started with arguments: the password, then the program with each
// argument exactly as given; the intro window is never shown.
class LauncherTest : public ProgramFlowTest {
 protected:
  void launch(const std::vector<std::string>& typed, bool cancel) {
    w.state.Arguments = {"sh", "-c", "printf '%s|' \"$@\" > '" + out + "'", "sh", "two words",
                         std::string(300, 'x')};
    create();
    w.state.CurrentPassword = Password::FromClearText("SECRET");
    for (const std::string& entry : typed)
      WhenShown(password(), [this, entry] {
        password().Password->clear();
        QTest::keyClicks(password().Password, QString::fromStdString(entry));
        password().OKBtn->click();
      });
    if (cancel) WhenShown(password(), [this] { password().CancelBtn->click(); });
    intro().CheckCommandLine();
    EXPECT_FALSE(intro().isVisible());
    EXPECT_EQ(intro().activations(), 0);
    EXPECT_TRUE(w.test.app.terminationRequested());
  }
  bool launched() {
    return test::WaitFor([&] { return w.root.exists("launched") && !w.root.read("launched").empty(); });
  }
  std::string out = w.root.file("launched");
};

TEST_F(LauncherTest, RightPasswordStartsTheProgramWithItsArgumentsWhole) {
  launch({"wrong", "secret"}, false);
  ASSERT_TRUE(launched());
  EXPECT_EQ(w.root.read("launched"), "two words|" + std::string(300, 'x') + "|");
  EXPECT_EQ(w.test.app.exitCode(), 0);
}

// Nothing started is never an exit code of 0: a script can tell.
TEST_F(LauncherTest, AProgramThatCannotBeStartedEndsWithExitCodeOne) {
  w.state.Arguments = {"no-such-program-pmw", "x"};
  create();
  WhenShown(password(), [this] { password().OKBtn->click(); });
  ::testing::internal::CaptureStderr();
  intro().CheckCommandLine();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("PMWarden: could not start no-such-program-pmw\n"),
            std::string::npos);
  EXPECT_TRUE(w.test.app.terminationRequested());
  EXPECT_EQ(w.test.app.exitCode(), 1);
  // Started from a desktop entry nobody reads standard error: a box says it too.
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(w.test.messages.shown[0].text,
            "PMWarden could not start no-such-program-pmw: no program of that name was found, or "
            "it may not be run.\r\rCheck the command that started PMWarden (a desktop entry's "
            "Exec line, or a shortcut): its first word must name a program on PATH, or the path "
            "of one, that you may run.");
}

TEST_F(LauncherTest, ThreeWrongPasswordsStartNothing) {
  launch({"one", "two", "three"}, false);
  EXPECT_EQ(w.test.messages.texts(), (std::vector<std::string>(3, "Invalid Password.")));
  EXPECT_FALSE(launched());
  EXPECT_EQ(w.test.app.exitCode(), 1);
}

TEST_F(LauncherTest, CancelStartsNothing) {
  launch({}, true);
  EXPECT_FALSE(launched());
  EXPECT_EQ(w.test.app.exitCode(), 1);
}

class UninstallTest : public ProgramFlowTest {
 protected:
  UninstallTest() {
    // A locked group, every restriction and the write protection to undo
    // (each reset on its own: one left as it was shows in the file); an
    // uninstall program that records how it was started.
    startIni = fixtures::DemoProgmanIni();
    startIni.replace(startIni.find("NoRun=0\r\nEditLevel=1\r\n"), 22,
                     "NoRun=1\r\nEditLevel=3\r\nNoClose=1\r\nNoSaveSettings=1\r\nNoFileMenu=1\r\n");
    w.root.write("WINDOWS/PROGMAN.INI", startIni);
    ProtectProgmanIni(w.root.file("WINDOWS/"), w.fs);
    w.root.write("WINDOWS/UNWISE.EXE", "#!/bin/sh\nprintf '%s|' \"$@\" > '" +
                                           w.root.file("uninstalled") + "'\n");
    std::filesystem::permissions(w.root.file("WINDOWS/UNWISE.EXE"),
                                 std::filesystem::perms::owner_all);
    w.state.Arguments = {"-Uninstall"};
  }
  void run(std::vector<ModalResult> answers) {
    create();
    ASSERT_EQ(w.state.Opened->settings.WriteProtect, 1);
    ASSERT_EQ(exeMessage(), kHarmlessText);
    for (ModalResult a : answers) w.test.messages.setNextAnswer(a);
    WhenShown(password(), [this] { password().OKBtn->click(); });
    intro().CheckCommandLine();
    EXPECT_TRUE(w.test.app.terminationRequested());
  }
  std::string uninstalled() {
    test::WaitFor([&] { return w.root.exists("uninstalled") && !w.root.read("uninstalled").empty(); });
    return w.root.exists("uninstalled") ? w.root.read("uninstalled") : "";
  }
  std::string startIni;
  const std::string kResetIni = demoSettings(" 6 5 4 2 1 3") +  // Games is back
      "[Groups]\r\nGroup2=C:\\WINDOWS\\ACCESSOR.GRP\r\nGroup5=C:\\WINDOWS\\APPLICAT.GRP\r\n"
      "Group3=C:\\WINDOWS\\GAMES.GRP\r\nGroup1=C:\\WINDOWS\\MAIN.GRP\r\n"
      "Group6=C:\\PMWARDEN\\PMWARDEN.GRP\r\nGroup4=C:\\WINDOWS\\STARTUP.GRP\r\n\r\n"
      "[Restrictions]\r\nNoRun=0\r\nEditLevel=0\r\nNoClose=0\r\nNoSaveSettings=0\r\n"
      "NoFileMenu=0\r\n";
};

TEST_F(UninstallTest, AnsweredNoChangesNothing) {
  std::string before = ini();
  run({ModalResult::No});
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(editor().activations(), 0);
  EXPECT_FALSE(w.root.exists("uninstalled"));
  EXPECT_EQ(w.test.messages.shown[0].helpContext, 6);
}

TEST_F(UninstallTest, ResetsEverythingAndStartsTheUninstallProgram) {
  run({ModalResult::Yes, ModalResult::No});
  EXPECT_EQ(ini(), kResetIni);
  EXPECT_FALSE(iniReadOnly());
  EXPECT_EQ(exeMessage(), kWarningText);
  EXPECT_TRUE(w.state.UninstallMode);
  EXPECT_FALSE(editor().isVisible());
  EXPECT_FALSE(editor().CheckBox1->isEnabled());
  EXPECT_FALSE(editor().IncludeBtn->isEnabled());  // nothing is to be locked while uninstalling
  EXPECT_EQ(uninstalled(), "/A|" + w.root.file("PMWARDEN/install.log") + "|");
  // The two questions, each of its kind, with its buttons and help.
  const std::vector<Message>& shown = w.test.messages.shown;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Are you sure you want to uninstall PMWarden now?");
  EXPECT_EQ(shown[0].kind, MessageKind::Confirmation);
  EXPECT_EQ(shown[0].buttons, kButtonYes | kButtonNo | kButtonHelp);
  EXPECT_EQ(shown[0].helpContext, 6);
  EXPECT_EQ(shown[1].text,
            "Do you want to restore PROGMAN.INI from the backup made when you installed PMWarden?");
  EXPECT_EQ(shown[1].kind, MessageKind::Confirmation);
  EXPECT_EQ(shown[1].buttons, kButtonYes | kButtonNo);
  EXPECT_EQ(shown[1].helpContext, 0);
  // Recorded: the protection lifted, then the reset, each as pmwarden's.
  const std::vector<test::RecordingSystemLog::Line>& logged = w.test.log.lines;
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].text.rfind("change: pmwarden uninstall by ", 0), 0u) << logged[0].text;
  EXPECT_NE(logged[0].text.find("protection on -> off; protection lifted"), std::string::npos)
      << logged[0].text;
  EXPECT_EQ(logged[1].text.rfind("change: pmwarden uninstall reset by ", 0), 0u) << logged[1].text;
  const std::string record = w.root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG");
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 2) << record;
}

// An uninstall program that is not there is told, in a box as well as on
// standard error, with what is done already and how to finish; nothing
// started is never an exit code of 0.
TEST_F(UninstallTest, AnUninstallProgramThatCannotBeStartedIsTold) {
  std::filesystem::remove(w.root.file("WINDOWS/UNWISE.EXE"));
  ::testing::internal::CaptureStderr();
  run({ModalResult::Yes, ModalResult::No});
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ini(), kResetIni) << "the reset stays";
  EXPECT_EQ(w.test.app.exitCode(), 1);
  const std::string command =
      w.root.file("WINDOWS/unwise.exe") + " /A " + w.root.file("PMWARDEN/install.log");
  EXPECT_NE(told.find("PMWarden: could not start the uninstall program " + command + "\n"), std::string::npos)
      << told;
  const std::vector<Message>& shown = w.test.messages.shown;
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].kind, MessageKind::Error);
  EXPECT_EQ(shown[2].buttons, kButtonOK);
  EXPECT_EQ(shown[2].text,
            "PMWarden could not start the uninstall program (" + command +
                "): no program of that name was found, or it may not be run.\r\rProgram Manager has "
                "been reset: no group is locked and no restriction applies. To finish uninstalling, "
                "remove PMWarden's folder " + w.root.file("PMWARDEN/") + " (or the package that installed it).");
}

// A reset that cannot be written stops the uninstall there: told, no
// restore question, no uninstall program, the locks as they were.
TEST_F(UninstallTest, AResetThatCannotBeWrittenStopsTheUninstall) {
  w.root.write("WINDOWS/PMWARDEN.BAK", "a file where the backup folder should be");
  run({ModalResult::Yes});
  EXPECT_EQ(ini(), startIni);
  std::vector<std::string> texts = w.test.messages.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Are you sure you want to uninstall PMWarden now?");
  EXPECT_TRUE(texts[1].starts_with("PROGMAN.INI was not saved: its backup in ")) << texts[1];
  EXPECT_EQ(w.test.messages.shown[1].kind, MessageKind::Error);
  EXPECT_TRUE(iniReadOnly());  // the protection as it was
  test::WaitFor([&] { return w.root.exists("uninstalled"); });
  EXPECT_FALSE(w.root.exists("uninstalled"));
}

TEST_F(UninstallTest, RestoresTheBackupOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool backup;
    bool failRename;
    std::string message;  // the last box, "" for none after the question
  } cases[] = {
      {"backup restored", true, false, ""},
      {"no backup", false, false, "Could not locate a backup copy of PROGMAN.INI"},
      {"rename fails", true, true, "PROGMAN.INI could not be restored from the backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.destroy();
    w.test.messages.shown.clear();
    w.state.UninstallMode = false;
    // Unprotected: the restore's rename is to be the second one.
    UnprotectProgmanIni(w.root.file("WINDOWS/"), w.fs);
    w.root.write("WINDOWS/PROGMAN.INI", startIni);
    std::filesystem::remove(w.root.file("PMWARDEN/PROGMAN.INI"));
    if (c.backup) w.root.write("PMWARDEN/PROGMAN.INI", "[Settings]\r\n; as installed\r\n");
    w.root.write("PMWARDEN/pmwarden.pro", "");  // a project folder: no uninstall program
    test::FaultyFileSystem faulty(w.fs);
    test::TestServices ft(faulty);
    ft.env = w.test.env;
    Services services = ft.services();
    CreateProgramWindows(windows, w.state, services);
    ft.messages.setNextAnswer(ModalResult::Yes);
    ft.messages.setNextAnswer(ModalResult::Yes);
    WhenShown(password(), [this] { password().OKBtn->click(); });
    // The reset's save renames first (its backup copy takes a new name by
    // renameNoReplace), then the record of the reset; only the restore is
    // to fail.
    if (c.failRename) faulty.failOn("rename", 3);
    intro().CheckCommandLine();
    windows.destroy();

    std::vector<std::string> texts = ft.messages.texts();
    if (c.message.empty()) {
      EXPECT_EQ(texts.size(), 2u);
      EXPECT_EQ(ini(), "[Settings]\r\n; as installed\r\n");
      EXPECT_FALSE(w.root.exists("PMWARDEN/PROGMAN.INI"));  // moved, not copied
      // The reset and the restore, each recorded as the windows program's.
      ASSERT_EQ(ft.log.lines.size(), 2u);
      EXPECT_EQ(ft.log.lines[0].text.rfind("change: pmwarden uninstall reset by ", 0), 0u);
      EXPECT_EQ(ft.log.lines[1].text.rfind("change: pmwarden uninstall restore by ", 0), 0u);
      const std::string record = w.root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG");
      EXPECT_NE(record.find("\"command\": \"uninstall restore\""), std::string::npos) << record;
    } else {
      ASSERT_EQ(texts.size(), 3u);
      EXPECT_TRUE(texts[2].starts_with(c.message)) << texts[2];
      // "Could not locate" is told, not warned of; a failure is an error.
      EXPECT_EQ(ft.messages.shown[2].kind, c.failRename ? MessageKind::Error : MessageKind::Information);
      EXPECT_EQ(ft.messages.shown[2].buttons, kButtonOK);
      EXPECT_EQ(ini(), kResetIni);  // the current file is still there
      EXPECT_EQ(w.root.exists("PMWARDEN/PROGMAN.INI"), c.backup);
    }
    EXPECT_FALSE(w.root.exists("uninstalled"));
  }
}

}  // namespace
}  // namespace pmw
