// A read-only window with what OK in the lock editor would write now: the
// unified diff of PROGMAN.INI and the write protection's change.
#pragma once

#include <QPlainTextEdit>

#include "platform/forms/buttons.h"
#include "platform/forms/form.h"

namespace pmw {

class TPreviewWindow : public forms::Form {
 public:
  TPreviewWindow(Services& services, QWidget* parent);

  QPlainTextEdit* Changes;
  forms::BitBtn* CloseBtn;

  // Shows `text` (Windows-1252 bytes) modally.
  void showChanges(const std::string& text);
};

}  // namespace pmw
