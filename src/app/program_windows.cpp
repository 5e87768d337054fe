/*
 * Makes the program's windows, owns them and connects them. CreateProgramWindows builds the intro
 * window and stores pointers to the state and services; from then on each accessor builds its
 * window on the first call and returns the same one later. The links between windows are lambdas
 * that hold a reference to ProgramWindows and call an accessor when used, so that object must stay
 * in place while any window lives.
 */
#include "app/program_windows.h"

#include "access/password_dialogs.h"
#include "app/command_line.h"
#include "app/intro_window.h"
#include "app/restart_dialog.h"
#include "editor/about_box.h"
#include "editor/lock_editor.h"

namespace pmw {

// Defined here, with the destructor, because unique_ptr needs the complete window types to delete
// them and the program_windows.h header declares some by name only.
ProgramWindows::ProgramWindows() = default;

ProgramWindows::~ProgramWindows() { destroy(); }

void ProgramWindows::destroy() {
  PasswordChange.reset();
  AboutBox.reset();
  PasswordDlg.reset();
  DualListDlg.reset();
  RestartWindows.reset();
  // Last, because its destructor calls CloseFile on the state the other windows work on. Resetting
  // an empty pointer does nothing, so destroy() may run again from the destructor.
  IntroPage.reset();
}

EditorState EditorStateOf(ProgramState& state) {
  // The password is passed by address, so the ProgramState must outlive the editor.
  return EditorState{state.Opened, state.WindowsDir, state.UninstallMode, state.Restart,
                     state.LockWaitMilliseconds, &state.CurrentPassword};
}

PasswordRecord PasswordRecordOf(ProgramState& state) {
  return PasswordRecord{state.CurrentPassword, state.ProgramDir, state.ProgramFile};
}

EditorLinks EditorLinksTo(ProgramWindows& windows) {
  return EditorLinks{
      [&windows] {
        if (TPasswordChange* change = windows.passwordChange()) change->showModal();
      },
      [&windows] {
        if (TAboutBox* about = windows.aboutBox()) about->showModal();
      }};
}

TRestartWindows* ProgramWindows::restartWindows() {
  if (!RestartWindows && services_) RestartWindows = std::make_unique<TRestartWindows>(*services_);
  return RestartWindows.get();
}

TDualListDlg* ProgramWindows::dualListDlg() {
  // Testing services_ covers state_ as well, since CreateProgramWindows sets both together.
  if (!DualListDlg && services_)
    DualListDlg = std::make_unique<TDualListDlg>(EditorStateOf(*state_), *services_, EditorLinksTo(*this));
  return DualListDlg.get();
}

TPasswordDlg* ProgramWindows::passwordDlg() {
  if (!PasswordDlg && services_)
  {
    // What is set below is fixed when the dialog is first made, so start-up must have filled the
    // state by then. Arguments of notepad and "a b" are announced as notepad "a b"; -UNINSTALL
    // names no program.
    PasswordDlg = std::make_unique<TPasswordDlg>(
        state_->CurrentPassword, *services_, RecordPlace{state_->ProgramDir, state_->ProgramFile});
    // Only a folder start-up checked (and works on with its owner's rights).
    if (state_->Opened && state_->StartupFailure.empty()) PasswordDlg->WindowsDir = state_->WindowsDir;
    // Asked for by the launcher, it says what the password will start.
    if (!state_->Arguments.empty() && !IsUninstallRequest(state_->Arguments))
      PasswordDlg->NameProgramToStart(ShownCommandLine(state_->Arguments));
  }
  return PasswordDlg.get();
}

TAboutBox* ProgramWindows::aboutBox() {
  if (!AboutBox && services_)
    AboutBox = std::make_unique<TAboutBox>(*services_, state_ ? state_->WindowsDir : std::string());
  return AboutBox.get();
}

TPasswordChange* ProgramWindows::passwordChange() {
  if (!PasswordChange && services_)
    PasswordChange = std::make_unique<TPasswordChange>(PasswordRecordOf(*state_), *services_);
  return PasswordChange.get();
}

void CreateProgramWindows(ProgramWindows& windows, ProgramState& state, Services& services) {
  // Built before the pointers are stored, as its constructor loads the values the other windows
  // are made from.
  windows.IntroPage = std::make_unique<TIntroPage>(state, services);
  windows.state_ = &state;
  windows.services_ = &services;
  // These lambdas use the accessors' results without a null test, which holds because services_
  // has just been set.
  windows.IntroPage->setLinks(IntroLinks{
      [&windows] { return windows.passwordDlg()->showModal(); },
      [&windows] { return windows.dualListDlg()->showModal(); },
      [&windows] { return windows.restartWindows()->showModal(); }});
}

}  // namespace pmw
