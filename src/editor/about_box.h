// The about box of the lock editor's Help menu: the program's icon, name
// and version, the Windows directory worked on, and an OK button.
#pragma once

#include <QFrame>
#include <QLabel>
#include <string>

#include "platform/forms/buttons.h"
#include "platform/forms/form.h"

namespace pmw {

class TAboutBox : public forms::Form {
 public:
  // `windowsDir`: the installation worked on, named below the panel.
  explicit TAboutBox(Services& services, const std::string& windowsDir = {});

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* DirectoryHeading;  // "Windows directory:"
  QLabel* DirectoryLine;     // the folder
  QLabel* KindLine;       // its Wine prefix, or its C: drive
  forms::BitBtn* OKButton;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace pmw
