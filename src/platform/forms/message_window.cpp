/*
 * Asks the user a question or tells them something in a modal box and returns the result of the
 * button that closed it. Clicks, typed letters, Escape and the window's close button all end in
 * press(), which stores the result before closing; show() reads it once exec() returns. Help alone
 * leaves the box open.
 */
#include "platform/forms/message_window.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/qt_text.h"

namespace pmw::forms {

// OK, Yes and Retry are preferred in that order, then whichever button comes first: Yes with No
// gives Yes. An empty set gives OK, though no button is then made to match it.
Button DefaultButtonOf(Buttons buttons) {
  for (Button b : {kButtonOK, kButtonYes, kButtonRetry})
    if (buttons & b) return b;
  auto order = ButtonsInOrder(buttons);
  return order.empty() ? kButtonOK : order.front();
}

// Cancel wins over No, and No over OK, so Yes, No and Cancel give Cancel. Failing these, a button
// that stands alone apart from Help is taken: Retry with Help gives Retry. With several left, or
// none, Escape has no clear meaning.
Button EscapeButtonOf(Buttons buttons) {
  for (Button b : {kButtonCancel, kButtonNo, kButtonOK})
    if (buttons & b) return b;
  auto order = ButtonsInOrder(buttons & ~kButtonHelp);
  return order.size() == 1 ? order.front() : kButtonHelp;  // Help: Escape does nothing
}

namespace {

QStyle::StandardPixmap iconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return QStyle::SP_MessageBoxWarning;
    case MessageKind::Error: return QStyle::SP_MessageBoxCritical;
    case MessageKind::Information: return QStyle::SP_MessageBoxInformation;
    case MessageKind::Confirmation: return QStyle::SP_MessageBoxQuestion;
  }
  return QStyle::SP_MessageBoxInformation;
}

class MessageDialog : public QDialog {
 public:
  MessageDialog(const Message& message, std::function<void(int)> openHelp)
      : message_(message), openHelp_(std::move(openHelp)) {
    setObjectName(QStringLiteral("MessageBox"));
    setWindowTitle(QString::fromLatin1(MessageTitle(message.kind)));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    QString text = ToQt(message.text);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(iconOf(message.kind)).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("MessageText"));
    label->setWordWrap(true);
    // Otherwise a text that looks like HTML would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A wrapping label could be squeezed very narrow. A text 120 wide keeps its 120; one 900 wide
    // gets at least 360 and wraps by 440.
    label->setMinimumWidth(qMin(label->sizeHint().width(), 360));
    label->setMaximumWidth(440);

    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(8);
    row->addWidget(label, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button def = DefaultButtonOf(message.buttons);
    escape_ = EscapeButtonOf(message.buttons);
    for (Button b : ButtonsInOrder(message.buttons)) {
      auto* button = new QPushButton(QString::fromLatin1(ButtonCaption(b)), this);
      QString plain = button->text().remove(QLatin1Char('&'));
      button->setObjectName(plain + QStringLiteral("Button"));
      button->setMinimumWidth(75);
      describe(button, plain);
      // With this off, Enter presses the default button even when the focus has moved to another
      // one.
      button->setAutoDefault(false);
      if (b == def) {
        button->setDefault(true);
        first_ = button;
      }
      connect(button, &QPushButton::clicked, this, [this, b] { press(b); });
      // The caption &Yes yields the letter Y; a caption without & or ending in it yields none.
      if (const int amp = button->text().indexOf(QLatin1Char('&')); amp >= 0 && amp + 1 < button->text().size())
        keys_.push_back({button->text().at(amp + 1).toUpper(), button});
      buttons->addWidget(button);
    }
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addSpacing(10);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);

    describe(this, windowTitle(), text);
  }

  // Hides QDialog's own int result, so show() gets the modal result from box.result().
  ModalResult result() const { return result_; }
  QPushButton* defaultButton() const { return first_; }

  void press(Button b) {
    if (b == kButtonHelp) {
      if (openHelp_) openHelp_(message_.helpContext);
      return;
    }
    result_ = ResultOf(b);
    accept();
  }

 protected:
  // Qt comes here for Escape and for the window's close button. When Help stands for no choice,
  // nothing is pressed and the box stays open.
  void reject() override {
    if (escape_ != kButtonHelp) press(escape_);
  }
  // As in Windows' message boxes, a button's underlined letter presses it
  // without Alt too: nothing else in the box takes letters. (With Alt, the
  // button's own shortcut takes it first where the window is active.)
  void keyPressEvent(QKeyEvent* event) override {
    // Named keys give longer texts, such as Return, and so fail the test for a single character.
    const QString typed = QKeySequence(event->key()).toString();
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && typed.size() == 1)
      for (const auto& [letter, button] : keys_)
        if (typed.at(0).toUpper() == letter) {
          button->click();
          return;
        }
    QDialog::keyPressEvent(event);
  }

 private:
  Message message_;
  std::function<void(int)> openHelp_;
  ModalResult result_ = ModalResult::None;
  Button escape_ = kButtonHelp;
  QPushButton* first_ = nullptr;
  std::vector<std::pair<QChar, QPushButton*>> keys_;  // each button's underlined letter
};

}  // namespace

ModalResult WindowMessageService::show(const Message& message) {
  MessageDialog box(message, openHelp);
  box.setWindowModality(Qt::ApplicationModal);
  if (QPushButton* def = box.defaultButton()) def->setFocus();
  if (onShown) {
    // exec() below blocks, so the call is queued to run inside its event loop, once the box is up.
    // Tied to the box, it is dropped if the box is gone first.
    QTimer::singleShot(0, &box, [this, &box] {
      if (box.isVisible()) onShown(box);
    });
  }
  box.exec();
  return box.result();
}

}  // namespace pmw::forms
