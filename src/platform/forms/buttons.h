// Buttons of the windows. A BitBtn has a kind: OK and Cancel set their
// form's result before their click handler runs (the handler may set it
// back to None to keep the form open); Help opens the help file at the
// form's help context, or at the button's own. A SpeedButton is a small
// picture button whose click runs a handler, as the move buttons are.
#pragma once

#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace pmw::forms {

class Form;

enum class ButtonKind { Custom, OK, Cancel, Help };

class BitBtn : public QPushButton {
 public:
  // Captions default to "OK", "Cancel" and "&Help" for those kinds.
  BitBtn(ButtonKind kind, Form* form, QWidget* parent, const QString& caption = {});

  ButtonKind kind() const { return kind_; }
  // For Help: the context to open; 0 means the form's.
  void setHelpContext(int context) { helpContext_ = context; }

  std::function<void()> onClick;

 private:
  void clickedByUser();
  ButtonKind kind_;
  Form* form_;
  int helpContext_ = 0;
};

class SpeedButton : public QToolButton {
 public:
  SpeedButton(Form* form, QWidget* parent, const QString& caption);
  std::function<void()> onClick;
};

}  // namespace pmw::forms
