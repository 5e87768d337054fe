// The window form of the message-box service: a modal box titled by its
// kind, with its text and its buttons in the order the system lists them.
// Enter presses the default button (OK, else Yes, else Retry, else the
// first), Escape the cancelling one (Cancel, else No, else OK, else the
// only button); Help opens the help file at the box's context and leaves
// the box open.
#pragma once

#include <functional>

#include "platform/message_box.h"

class QDialog;

namespace pmw::forms {

class WindowMessageService : public MessageService {
 public:
  ModalResult show(const Message& message) override;

  // Opens help at a context; set by whoever knows the help file.
  std::function<void(int)> openHelp;

  // Called with each box once it is on the screen, before the user can
  // answer it (the screenshot script uses this to take its picture).
  std::function<void(QDialog&)> onShown;
};

// Which button Enter and Escape press in a box with these buttons.
Button DefaultButtonOf(Buttons buttons);
Button EscapeButtonOf(Buttons buttons);

}  // namespace pmw::forms
