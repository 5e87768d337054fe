// The intro window, the main window the user meets first. Its creation
// runs the start-up loading, its destruction frees what that loaded. OK
// leads on towards the lock editor, Exit ends the program.
#pragma once

#include <QFrame>
#include <QLabel>

#include "app/program_state.h"
#include "platform/forms/buttons.h"
#include "platform/forms/form.h"
#include "platform/forms/timer.h"

namespace pmw {

struct ProgramWindows;

class TIntroPage : public forms::Form {
 public:
  TIntroPage(ProgramState& state, Services& services, ProgramWindows& windows);
  ~TIntroPage() override;

  QFrame* Panel1;
  QFrame* Panel3;
  QLabel* Label1;
  QLabel* Image1;  // the program's icon
  forms::BitBtn* BitBtn1;
  forms::BitBtn* BitBtn2;
  forms::Timer* Timer1;

  // Exit: closing the main window ends the program.
  void BitBtn2Click();
  // Ten seconds after the program was minimized: back to normal.
  void Timer1Timer();

  // What OK and an activation do; the program's flow sets them.
  std::function<void()> onOK;
  std::function<void()> onActivate;

 protected:
  void activated() override;
  void showEvent(QShowEvent* event) override;

 private:
  ProgramState& state_;
  [[maybe_unused]] ProgramWindows& windows_;  // the flow through the windows uses it
};

}  // namespace pmw
