// The intro window, the main window the user meets first. Its creation
// runs the start-up loading, its destruction frees what that loaded. OK
// leads on towards the lock editor, Exit ends the program.
#pragma once

#include <QFrame>
#include <QLabel>
#include <functional>

#include "app/program_state.h"
#include "platform/forms/buttons.h"
#include "platform/forms/form.h"
#include "platform/forms/timer.h"

namespace pmw {

// The windows the intro window leads to, each shown modally with its
// result, wired where the windows are made.
struct IntroLinks {
  std::function<ModalResult()> askPassword;
  std::function<ModalResult()> showEditor;
  std::function<ModalResult()> showRestart;
};

class TIntroPage : public forms::Form {
 public:
  TIntroPage(ProgramState& state, Services& services);
  // Given once the other windows are made (they are made after this one,
  // whose creation loads what they need).
  void setLinks(IntroLinks links) { links_ = std::move(links); }
  ~TIntroPage() override;

  QFrame* Panel1;
  QFrame* Panel3;
  QLabel* Label1;
  QLabel* Image1;  // the program's icon
  forms::BitBtn* BitBtn1;
  forms::BitBtn* BitBtn2;
  forms::Timer* Timer1;

  // OK: the password gate, the lock editor, and after a confirmed edit the
  // restart dialog; then this window again.
  void BitBtn1Click();
  // Exit: closing the main window ends the program.
  void BitBtn2Click();
  // Ten seconds after the program was minimized: back to normal.
  void Timer1Timer();

  // With arguments: the password, then the launcher or the uninstall, and
  // the end of the program. Runs once, when the window first becomes
  // active or when the entry starts it without showing the window.
  void CheckCommandLine();
  void RunLauncher();
  void RunUninstall();

 protected:
  void activated() override;
  void showEvent(QShowEvent* event) override;
  // The main window closing ends the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  ProgramState& state_;
  IntroLinks links_;
  bool commandLineServed_ = false;
};

// The warning after a confirmed edit while Save Settings on Exit is on.
extern const char kSaveSettingsWarning[];

}  // namespace pmw
