/*
 * Maps message kinds and buttons to their texts and results, and hands a message to the service
 * that shows it. A button set is a bit mask; ButtonsInOrder turns it into a list whose entries
 * suit ButtonCaption and ResultOf. Nothing here keeps state.
 */
#include "platform/message_box.h"


namespace pmw {

namespace {
// The order here, not the bit value, decides the list; a button left out would never be listed.
constexpr Button kOrder[] = {kButtonYes,   kButtonNo,    kButtonOK,  kButtonCancel, kButtonAbort,
                             kButtonRetry, kButtonIgnore, kButtonAll, kButtonHelp};
}

const char* MessageTitle(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return "Warning";
    case MessageKind::Error: return "Error";
    case MessageKind::Information: return "Information";
    case MessageKind::Confirmation: return "Confirm";
  }
  return "";
}

const char* ButtonCaption(Button button) {
  switch (button) {
    case kButtonYes: return "&Yes";
    case kButtonNo: return "&No";
    case kButtonOK: return "&OK";
    case kButtonCancel: return "&Cancel";
    case kButtonAbort: return "Abort";
    case kButtonRetry: return "&Retry";
    case kButtonIgnore: return "&Ignore";
    case kButtonAll: return "&All";
    case kButtonHelp: return "&Help";
  }
  return "";
}

std::vector<Button> ButtonsInOrder(Buttons buttons) {
  std::vector<Button> out;
  // Mask 9 (Yes 1, Cancel 8) gives Yes, then Cancel; unknown bits are dropped, and 0 gives an
  // empty list.
  for (Button b : kOrder)
    if (buttons & b) out.push_back(b);
  return out;
}

ModalResult ResultOf(Button button) {
  switch (button) {
    case kButtonYes: return ModalResult::Yes;
    case kButtonNo: return ModalResult::No;
    case kButtonOK: return ModalResult::OK;
    case kButtonCancel: return ModalResult::Cancel;
    case kButtonAbort: return ModalResult::Abort;
    case kButtonRetry: return ModalResult::Retry;
    case kButtonIgnore: return ModalResult::Ignore;
    case kButtonAll: return ModalResult::All;
    case kButtonHelp: return ModalResult::None;
  }
  // An unknown value gives the same None as Help, so the result alone cannot tell them apart.
  return ModalResult::None;
}

ModalResult ShowMessage(MessageService& service, MessageKind kind, const std::string& text,
                        Buttons buttons, int helpContext) {
  return service.show(Message{kind, text, buttons, helpContext});
}

}  // namespace pmw
