// The program's windows: the intro window made at start-up (its creation
// loads everything the others need), each of the others (the restart
// dialog, the lock editor, the password dialog, the about box and the
// password change dialog) made the first time it is wanted and kept to
// the end, so that a start costs one window and the editor reads the
// group files when it opens.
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

  // Each window, made now when CreateProgramWindows wired these windows;
  // else as set (null when not).
  TRestartWindows* restartWindows();
  TDualListDlg* dualListDlg();
  TPasswordDlg* passwordDlg();
  TAboutBox* aboutBox();
  TPasswordChange* passwordChange();

  std::unique_ptr<TIntroPage> IntroPage;
  std::unique_ptr<TRestartWindows> RestartWindows;
  std::unique_ptr<TDualListDlg> DualListDlg;
  std::unique_ptr<TPasswordDlg> PasswordDlg;
  std::unique_ptr<TAboutBox> AboutBox;
  std::unique_ptr<TPasswordChange> PasswordChange;

 private:
  friend void CreateProgramWindows(ProgramWindows&, ProgramState&, Services&);
  ProgramState* state_ = nullptr;
  Services* services_ = nullptr;
};

// The editor's and the password change's share of the program-wide values.
EditorState EditorStateOf(ProgramState& state);
PasswordRecord PasswordRecordOf(ProgramState& state);
// The windows the editor's menu opens, as they are when it opens them.
EditorLinks EditorLinksTo(ProgramWindows& windows);

// Creates the intro window and wires the others, made when first wanted.
// A start-up failure leaves the application's termination requested (or
// the program ended) as the intro window's creation found it.
void CreateProgramWindows(ProgramWindows& windows, ProgramState& state, Services& services);

}  // namespace pmw
