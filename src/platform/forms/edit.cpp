/*
 * Typed text is upper-cased after Qt has accepted it, while text set by the program keeps its
 * case, because textEdited is emitted for user edits only. That also keeps the setText in
 * upperCaseTyped from calling it again.
 */
#include "platform/forms/edit.h"

#include "platform/forms/qt_text.h"

namespace pmw::forms {

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textEdited, this, [this] { upperCaseTyped(); });
}

void Edit::setPasswordChar(char c) {
  // The style sheet takes the character's code: '*' becomes 42.
  setEchoMode(QLineEdit::Password);
  // Shown for every character, as the window asks, whatever the style's own.
  setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int(c)));
  setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void Edit::setLengthLimit(int characters) { setMaxLength(characters > 0 ? characters : 32767); }

void Edit::upperCaseTyped() {
  if (!upperCase_) return;
  QString t = text();
  bool changed = false;
  for (QChar& c : t) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
      c = QChar(c.unicode() - 32);
      changed = true;
    }
  }
  if (!changed) return;
  // setText moves the cursor to the end, which would disrupt typing in mid-text.
  int cursor = cursorPosition();
  setText(t);
  setCursorPosition(cursor);
}

std::string Edit::bytes() const { return FromQt(text()); }

void Edit::setBytes(const std::string& text) { setText(ToQt(text)); }

}  // namespace pmw::forms
