#include "app/program_windows.h"

#include "access/password_dialogs.h"
#include "app/intro_window.h"
#include "app/restart_dialog.h"
#include "editor/about_box.h"
#include "editor/lock_editor.h"

namespace pmw {

ProgramWindows::ProgramWindows() = default;

ProgramWindows::~ProgramWindows() { destroy(); }

void ProgramWindows::destroy() {
  PasswordChange.reset();
  AboutBox.reset();
  PasswordDlg.reset();
  DualListDlg.reset();
  RestartWindows.reset();
  IntroPage.reset();
}

EditorState EditorStateOf(ProgramState& state) {
  return EditorState{state.Ini,           state.Settings, state.WindowsDir, state.UninstallMode,
                     state.Restart, state.LockWaitMilliseconds};
}

PasswordRecord PasswordRecordOf(ProgramState& state) {
  return PasswordRecord{state.CurrentPassword, state.ProgramDir, state.ProgramFile};
}

EditorLinks EditorLinksTo(ProgramWindows& windows) {
  return EditorLinks{
      [&windows] {
        if (windows.PasswordChange) windows.PasswordChange->showModal();
      },
      [&windows] {
        if (windows.AboutBox) windows.AboutBox->showModal();
      }};
}

void CreateProgramWindows(ProgramWindows& windows, ProgramState& state, Services& services) {
  windows.IntroPage = std::make_unique<TIntroPage>(state, services);
  windows.RestartWindows = std::make_unique<TRestartWindows>(services);
  windows.DualListDlg =
      std::make_unique<TDualListDlg>(EditorStateOf(state), services, EditorLinksTo(windows));
  windows.PasswordDlg = std::make_unique<TPasswordDlg>(state.CurrentPassword, services);
  windows.AboutBox = std::make_unique<TAboutBox>(services);
  windows.PasswordChange = std::make_unique<TPasswordChange>(PasswordRecordOf(state), services);
  windows.IntroPage->setLinks(IntroLinks{
      [&windows] { return windows.PasswordDlg->showModal(); },
      [&windows] { return windows.DualListDlg->showModal(); },
      [&windows] { return windows.RestartWindows->showModal(); }});
}

}  // namespace pmw
