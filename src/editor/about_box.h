// The about box of the lock editor's Help menu: the program's icon, name
// and version, and an OK button.
#pragma once

#include <QFrame>
#include <QLabel>

#include "platform/forms/buttons.h"
#include "platform/forms/form.h"

namespace pmw {

class TAboutBox : public forms::Form {
 public:
  explicit TAboutBox(Services& services);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  forms::BitBtn* OKButton;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace pmw
