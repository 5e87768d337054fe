/*
 * Runs the first window and the two ways through the program that start from it. Without
 * arguments, the OK button leads through the password, the editor and the restart dialog as nested
 * modal calls while this window is hidden. With arguments, CheckCommandLine asks for the password
 * once, then starts a program or uninstalls, and ends the application. Both ways work on the
 * shared ProgramState, which the constructor fills through ReadFile and the destructor hands to
 * CloseFile. The program can end inside a modal call, so app.ended() is tested before going on to
 * further windows.
 */
#include "app/intro_window.h"

#include <QCloseEvent>
#include <cstdio>

#include "app/command_line.h"
#include "app/startup_reading.h"
#include "editor/lock_editor.h"
#include "platform/forms/icons.h"
#include "platform/process_services.h"
#include "platform/file_services.h"
#include "platform/text.h"
#include "progman/change_record.h"
#include "progman/ini_lines.h"
#include "progman/installation_lock.h"
#include "progman/write_protection.h"

namespace pmw {

using forms::place;

// The ten seconds promised here are the interval given to Timer1 in the constructor; change both
// together.
const char kSaveSettingsWarning[] =
    "Make sure that the Program Manager option \"Save Settings on Exit\" is NOT checked.\r\r"
    "To change it now, select the YES button.  PMWarden will shrink to an icon (it will restore "
    "to normal in 10 seconds)and you can verify that the program manager is correct.\r\r";

// links_ is still empty while this runs, because setLinks is called only after construction;
// nothing started from here may open another window through it.
TIntroPage::TIntroPage(ProgramState& state, Services& services)
    : Form(services), state_(state) {
  setUp("IntroPage", QStringLiteral("PMWarden"), 2);
  setClientSize(512, 309);

  Panel1 = place(new QFrame(this), "Panel1", 0, 0, 512, 309);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel3 = place(new QFrame(Panel1), "Panel3", 4, 4, 504, 41);
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Label1 = place(new QLabel(QStringLiteral("PMWarden 2.3 - a program manager utility"), Panel3),
                 "Label1", 2, 2, 500, 37);
  Label1->setAlignment(Qt::AlignCenter);
  QFont heading = Label1->font();
  heading.setPixelSize(16);
  heading.setBold(true);
  Label1->setFont(heading);

  Image1 = place(new QLabel(Panel1), "Image1", 224, 120, 64, 64);
  Image1->setPixmap(forms::ResourcePixmap("MAINICON", 64));
  forms::describe(Image1, QStringLiteral("PMWarden icon"));

  BitBtn1 = place(new forms::BitBtn(forms::ButtonKind::OK, this, Panel1), "BitBtn1", 407, 257,
                  89, 33);
  BitBtn2 = place(new forms::BitBtn(forms::ButtonKind::Cancel, this, Panel1, QStringLiteral("Exit")),
                  "BitBtn2", 308, 258, 89, 33);
  forms::describe(BitBtn1, BitBtn1->text(), QStringLiteral("Go on to the lock editor"));
  forms::describe(BitBtn2, BitBtn2->text(), QStringLiteral("End PMWarden"));
  BitBtn1->onClick = [this] { BitBtn1Click(); };
  BitBtn2->onClick = [this] { BitBtn2Click(); };
  setTabOrder(BitBtn1, BitBtn2);

  Timer1 = new forms::Timer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // In milliseconds, so ten seconds. The timer stays off until BitBtn1Click has minimized the
  // program.
  Timer1->setInterval(10000);
  Timer1->setEnabled(false);
  Timer1->onTimer = [this] { Timer1Timer(); };
  setAccessibleDescription(Label1->text());

  dispatch([this] { ReadFile(state_, this->services()); });
}

// state_ is a reference, so the ProgramState must outlive this window; main declares it before the
// windows for that reason.
TIntroPage::~TIntroPage() { CloseFile(state_); }

void TIntroPage::BitBtn1Click() {
  Application& app = services().app;
  // The tests run left to right, so the dialog opens only when a password is set and has not yet
  // been accepted in this run. A second click on OK after a finished edit therefore goes straight
  // to the editor.
  bool open = state_.PasswordAccepted || state_.CurrentPassword.empty() ||
              links_.askPassword() == ModalResult::OK;
  if (app.ended()) return;
  if (!open) {
    // Closing the main window reaches closeEvent, which ends the program: a refused password does
    // not lead back here.
    close();
    return;
  }
  hide();
  state_.PasswordAccepted = true;
  if (links_.showEditor() == ModalResult::OK && !app.ended()) {
    // Opened can be null, so it is tested before its settings are read. Only a Yes minimizes the
    // program and arms the timer; other answers go straight on to the restart dialog.
    if (state_.Opened && state_.Opened->settings.SaveSettings != 0 &&
        ShowMessage(services().messages, MessageKind::Warning, kSaveSettingsWarning,
                    kButtonYes | kButtonNo | kButtonHelp, 4) == ModalResult::Yes) {
      app.minimize();
      Timer1->setEnabled(true);
    }
    // The restart dialog gives Abort when Windows refused to restart, and is then shown again. Two
    // refusals followed by a cancel show it three times; any result but Abort leaves the loop.
    while (!app.ended() && links_.showRestart() == ModalResult::Abort) {
    }
  }
  if (app.ended()) return;
  show();
}

void TIntroPage::BitBtn2Click() { close(); }

void TIntroPage::Timer1Timer() {
  services().app.restore();
  // The timer would otherwise fire every ten seconds and keep restoring the window; switched off,
  // it fires once for each time it is armed.
  Timer1->setEnabled(false);
}

void TIntroPage::activated() { CheckCommandLine(); }

void TIntroPage::CheckCommandLine() {
  if (state_.Arguments.empty() || commandLineServed_) return;
  // Set before the password dialog opens: closing that dialog can make this window active again,
  // and activated() would then start the command line a second time.
  commandLineServed_ = true;
  Application& app = services().app;
  // Asked even when no password is set: the launcher is the password's gate.
  if (links_.askPassword() == ModalResult::OK && !app.ended()) {
    if (IsUninstallRequest(state_.Arguments))
      RunUninstall();
    else
      RunLauncher();
  } else if (!app.ended()) {
    std::fputs("PMWarden: the password was refused or not given; nothing was started\n", stderr);
    // main returns this code in place of the event loop's own when it is not 0.
    app.setExitCode(1);
  }
  if (app.ended()) return;
  close();
  app.terminate();
}

void TIntroPage::RunLauncher() {
  // As with WinExec, 31 and below mean failure: 2 (file not found) shows the box, 32 or more
  // counts as started. Arguments must not be empty here, since front() is read; CheckCommandLine
  // has made sure of that.
  if (int code = RunLauncherCommand(state_.Arguments); code <= 31) {
    std::fprintf(stderr, "PMWarden: could not start %s\n", state_.Arguments.front().c_str());
    // Started from a desktop entry, standard error goes nowhere a user sees.
    ShowMessage(services().messages, MessageKind::Error,
                LauncherFailureText(state_.Arguments, code), kButtonOK);
    services().app.setExitCode(1);
  }
}

void TIntroPage::RunUninstall() {
  Services& s = services();
  if (ShowMessage(s.messages, MessageKind::Confirmation,
                  "Are you sure you want to uninstall PMWarden now?",
                  kButtonYes | kButtonNo | kButtonHelp, 6) != ModalResult::Yes)
    return;
  // Declared outside the block because it is needed again after the editor, when the lock taken
  // inside has been released. Holding that lock across showEditor would keep it taken for as long
  // as the editor is open.
  bool wasProtected = false;
  {
    std::string err;
    std::unique_ptr<FileLock> lock =
        LockInstallation(s.files, state_.WindowsDir, state_.LockWaitMilliseconds, &err);
    if (!lock) {
      ShowMessage(s.messages, MessageKind::Error, err + ".\r\rNothing has been changed.", kButtonOK);
      return;
    }
    // Read before the protection is lifted, as the earlier state cannot be found afterwards. Only
    // On is put back later, while the record below is made for any state but Off.
    const Protection before = ReadProtection(state_.WindowsDir, s.files);
    wasProtected = before == Protection::On;
    bool progmanExe = false;
    if (!UnprotectProgmanIni(state_.WindowsDir, s.files, &err, &progmanExe))
      TellProtectionFailure(s, err, progmanExe);
    // The reset's own record finds the protection off already: its lifting
    // is recorded here.
    std::string text;
    if (before != Protection::Off && state_.Opened &&
        ReadWholeFile(s.files, ProgmanIniPath(s.files, state_.WindowsDir), &text, nullptr))
      if (std::string why; !RecordFileChange(state_.WindowsDir, text, before, &state_.Opened->scan,
                                             "pmwarden", "uninstall", "protection lifted", s.files,
                                             s.log, true, &why))
        std::fprintf(stderr, "PMWarden: %s\n", EscapeControlCharacters(why).c_str());
  }
  // Must be set before showEditor: the editor's state is put together from ProgramState when its
  // dialog is first made.
  state_.UninstallMode = true;
  // The reset could not be written (and has been told): nothing more is
  // undone, the protection comes back, and the uninstall program is not
  // started.
  if (links_.showEditor() == ModalResult::Abort) {
    std::string err;
    std::unique_ptr<FileLock> lock =
        LockInstallation(s.files, state_.WindowsDir, state_.LockWaitMilliseconds, &err);
    // The protection is written only under a newly taken lock, and only if it was On at the
    // beginning.
    if (lock && wasProtected) ProtectProgmanIni(state_.WindowsDir, s.files);
    return;
  }
  if (s.app.ended()) return;

  if (ShowMessage(s.messages, MessageKind::Confirmation,
                  "Do you want to restore PROGMAN.INI from the backup made when you installed "
                  "PMWarden?",
                  kButtonYes | kButtonNo) == ModalResult::Yes) {
    std::string err;
    std::unique_ptr<FileLock> lock =
        LockInstallation(s.files, state_.WindowsDir, state_.LockWaitMilliseconds, &err);
    // The file as the reset left it, for the record of the restore.
    std::string before;
    // Protection and text are both read before the restore, which replaces the file they describe.
    const Protection protectionBefore = ReadProtection(state_.WindowsDir, s.files);
    if (lock) ReadWholeFile(s.files, ProgmanIniPath(s.files, state_.WindowsDir), &before, nullptr);
    // Without the lock the restore is not tried and counts as Failed; err then holds the reason
    // LockInstallation gave, so the same message serves both failures.
    switch (!lock ? BackupRestore::Failed
                  : RestoreProgmanBackup(s.files, state_.ProgramDir, state_.WindowsDir, &err)) {
      case BackupRestore::Restored:
        // A record that cannot be written is only noted on standard error; the restore itself
        // stands.
        if (std::string why; !RecordFileChange(state_.WindowsDir, before, protectionBefore, nullptr,
                                               "pmwarden", "uninstall restore", "written", s.files,
                                               s.log, true, &why))
          std::fprintf(stderr, "PMWarden: %s\n", EscapeControlCharacters(why).c_str());
        break;
      case BackupRestore::NoBackup:
        ShowMessage(s.messages, MessageKind::Information,
                    "Could not locate a backup copy of PROGMAN.INI", kButtonOK);
        break;
      case BackupRestore::Failed:
        ShowMessage(s.messages, MessageKind::Error,
                    "PROGMAN.INI could not be restored from the backup: " + err +
                        "\r\rPROGMAN.INI has been left as it was, and so has the backup.",
                    kButtonOK);
        break;
    }
  }
  // Reached whether the backup was restored, missing, declined or failed: the answer about
  // PROGMAN.INI does not decide whether the uninstall program starts.
  if (!ProjectMarkerExists(s.files, state_.ProgramDir)) {
    UninstallCommand command = MakeUninstallCommand(s.files, state_.WindowsDir, state_.ProgramDir);
    // The uninstall program lives in the Windows directory: its owner's.
    if (int code = StartProgramAsOwner(command.arguments, command.environment); code <= 31) {
      std::fprintf(stderr, "PMWarden: could not start the uninstall program %s\n",
                   ShownCommandLine(command.arguments).c_str());
      // Started from a desktop entry, standard error goes nowhere a user sees.
      ShowMessage(s.messages, MessageKind::Error,
                  UninstallFailureText(command.arguments, code, state_.ProgramDir), kButtonOK);
      s.app.setExitCode(1);
    }
  }
}

void TIntroPage::closeEvent(QCloseEvent* event) {
  Form::closeEvent(event);
  // The application does not quit by itself when its last window closes (main turns that off), so
  // the end has to be asked for here.
  services().app.terminate();
}

void TIntroPage::showEvent(QShowEvent* event) {
  Form::showEvent(event);
  centreOnScreen();
  BitBtn1->setFocus();
}

}  // namespace pmw
