// The program's windows, each made once at start-up in the order the
// program relies on: the intro window first (its creation loads
// everything the others need), then the restart dialog, the lock editor,
// the password dialog, the about box and the password change dialog.
// The windows do not know each other: each gets the program-wide values it
// works on and the links to the windows it opens, wired here.
#pragma once

#include <memory>

#include "access/password_dialogs.h"
#include "app/program_state.h"
#include "editor/lock_editor.h"
#include "platform/services.h"

namespace pmw {

class TIntroPage;
class TRestartWindows;
class TDualListDlg;
class TPasswordDlg;
class TAboutBox;
class TPasswordChange;

struct ProgramWindows {
  ProgramWindows();
  ~ProgramWindows();  // destroys them
  // Destroys every window, in the reverse order of their creation.
  void destroy();

  std::unique_ptr<TIntroPage> IntroPage;
  std::unique_ptr<TRestartWindows> RestartWindows;
  std::unique_ptr<TDualListDlg> DualListDlg;
  std::unique_ptr<TPasswordDlg> PasswordDlg;
  std::unique_ptr<TAboutBox> AboutBox;
  std::unique_ptr<TPasswordChange> PasswordChange;
};

// The editor's and the password change's share of the program-wide values.
EditorState EditorStateOf(ProgramState& state);
PasswordRecord PasswordRecordOf(ProgramState& state);
// The windows the editor's menu opens, as they are when it opens them.
EditorLinks EditorLinksTo(ProgramWindows& windows);

// Creates every window in order. A start-up failure leaves the
// application's termination requested (or the program ended) as the
// intro window's creation found it; the other windows are still made.
void CreateProgramWindows(ProgramWindows& windows, ProgramState& state, Services& services);

}  // namespace pmw
