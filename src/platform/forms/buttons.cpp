/*
 * Clicks of both button classes run inside Form::dispatch, which reports exceptions a handler
 * throws and puts off closing a modal form until the outermost handler returns. A result set
 * before onClick is therefore only stored at first, and the handler can still change it.
 */
#include "platform/forms/buttons.h"

#include "platform/forms/form.h"

namespace pmw::forms {

namespace {
QString defaultCaption(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::OK: return QStringLiteral("OK");
    case ButtonKind::Cancel: return QStringLiteral("Cancel");
    case ButtonKind::Help: return QStringLiteral("&Help");
    case ButtonKind::Custom: break;
  }
  return {};
}
}  // namespace

BitBtn::BitBtn(ButtonKind kind, Form* form, QWidget* parent, const QString& caption)
    : QPushButton(caption.isEmpty() ? defaultCaption(kind) : caption, parent),
      kind_(kind),
      form_(form) {
  describe(this, text());
  if (kind == ButtonKind::OK) setDefault(true);
  // Form::reject clicks this button on Escape while it is visible and enabled. The form must not
  // be null here.
  if (kind == ButtonKind::Cancel) form->setCancelButton(this);
  connect(this, &QPushButton::clicked, this, [this] { clickedByUser(); });
}

void BitBtn::clickedByUser() {
  form_->dispatch([this] {
    switch (kind_) {
      case ButtonKind::OK: form_->setModalResult(ModalResult::OK); break;
      case ButtonKind::Cancel: form_->setModalResult(ModalResult::Cancel); break;
      case ButtonKind::Help:
        // With a button context of 0 and a form context of 120, help opens at 120.
        form_->showHelp(helpContext_ != 0 ? helpContext_ : form_->helpContext());
        break;
      case ButtonKind::Custom: break;
    }
    // Calling an empty std::function would throw, so a button without a handler is skipped.
    if (onClick) onClick();
  });
}

SpeedButton::SpeedButton(Form* form, QWidget* parent, const QString& caption)
    : QToolButton(parent) {
  setText(caption);
  // Reachable with Tab and pressed with Space, for keyboard users.
  setFocusPolicy(Qt::StrongFocus);
  setAutoRaise(false);
  connect(this, &QToolButton::clicked, this, [this, form] {
    form->dispatch([this] {
      if (onClick) onClick();
    });
  });
}

}  // namespace pmw::forms
