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

void CreateProgramWindows(ProgramWindows& windows, ProgramState& state, Services& services) {
  windows.IntroPage = std::make_unique<TIntroPage>(state, services, windows);
  windows.RestartWindows = std::make_unique<TRestartWindows>(services);
  windows.DualListDlg = std::make_unique<TDualListDlg>(state, services, windows);
  windows.PasswordDlg = std::make_unique<TPasswordDlg>(state, services);
  windows.AboutBox = std::make_unique<TAboutBox>(services);
  windows.PasswordChange = std::make_unique<TPasswordChange>(state, services);
}

}  // namespace pmw
