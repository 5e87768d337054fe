// The message box every part of the system reports through: a kind (which
// gives the title), a set of buttons and a help context. The core only
// talks to MessageService; the window form and the scripted form used by
// tests are implementations of it.
#pragma once

#include <string>
#include <vector>

namespace pmw {

enum class MessageKind { Warning, Error, Information, Confirmation };

// The value with which a modal window or box closes.
enum class ModalResult { None, OK, Cancel, Abort, Retry, Ignore, Yes, No, All };

// Buttons in the order in which they stand in a box.
enum Button : unsigned {
  kButtonYes = 1u << 0,
  kButtonNo = 1u << 1,
  kButtonOK = 1u << 2,
  kButtonCancel = 1u << 3,
  kButtonAbort = 1u << 4,
  kButtonRetry = 1u << 5,
  kButtonIgnore = 1u << 6,
  kButtonAll = 1u << 7,
  kButtonHelp = 1u << 8,
};
using Buttons = unsigned;

const char* MessageTitle(MessageKind kind);
const char* ButtonCaption(Button button);
// The buttons of a set, in the order in which they stand.
std::vector<Button> ButtonsInOrder(Buttons buttons);
// What pressing a button returns (Help returns nothing: it opens help).
ModalResult ResultOf(Button button);

struct Message {
  MessageKind kind = MessageKind::Information;
  std::string text;
  Buttons buttons = kButtonOK;
  int helpContext = 0;
};

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual ModalResult show(const Message& message) = 0;
};

// Convenience for the common call.
ModalResult ShowMessage(MessageService& service, MessageKind kind, const std::string& text,
                        Buttons buttons, int helpContext = 0);

}  // namespace pmw
