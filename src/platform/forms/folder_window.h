// The window form of the folder chooser: Qt's own file dialog, not the
// desktop's, so that it looks the same everywhere and can be worked by
// scripts and under Xvfb; folders only, a typed path accepted.
#pragma once

#include <functional>

#include "platform/folder_chooser.h"

class QFileDialog;

namespace pmw::forms {

class WindowFolderChooser : public FolderChooser {
 public:
  std::optional<std::string> chooseFolder(const FolderRequest& request) override;

  // Called with the dialog once it is on the screen (tests and the
  // screenshot script use it).
  std::function<void(QFileDialog&)> onShown;
};

}  // namespace pmw::forms
