// The folder chooser the windows ask the user through, as they tell
// through the message boxes: the window form is a file dialog that shows
// folders only, the scripted form used by tests answers from a list.
#pragma once

#include <optional>
#include <string>

namespace pmw {

struct FolderRequest {
  std::string caption;
  std::string startFolder;  // where the chooser opens; "" for the current folder
};

class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // The folder chosen, as a host path; nothing when the user cancelled.
  virtual std::optional<std::string> chooseFolder(const FolderRequest& request) = 0;
};

}  // namespace pmw
