// The restart dialog: tells the user that Windows must restart for the
// locks to take effect, and offers the restart, a way back, and help.
#pragma once

#include <QFrame>
#include <QLabel>
#include <string>
#include <vector>

#include "platform/forms/buttons.h"
#include "platform/forms/form.h"

namespace pmw {

// The box before Windows is left to be restarted by hand (no restart
// command is set), and the one after a restart command that failed.
extern const char kRestartByHandText[];
std::string RestartRefusedText(const std::string& report);

class TRestartWindows : public forms::Form {
 public:
  explicit TRestartWindows(Services& services);

  QFrame* Panel1;
  std::vector<QLabel*> Lines;  // the panel's lines, top to bottom
  forms::BitBtn* BitBtn1;
  forms::BitBtn* BitBtn2;
  forms::BitBtn* BitBtn3;

  // "Restart Windows": asks Windows to restart. Accepted, the program
  // ends; refused, the dialog closes with Abort to be shown again.
  void BitBtn1Click();
  // The option's line in blue, or in the blue nearest to it that reads on
  // the window's background (a contrast of 4.5 or more).
  void ColourTheOption();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
};

}  // namespace pmw
