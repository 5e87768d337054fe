#include "platform/forms/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/forms/buttons.h"
#include "platform/forms/icons.h"

namespace pmw::forms {

Form::Form(Services& services, QWidget* parent) : QDialog(parent), services_(services) {
  // Windows have a fixed layout: no resize grip, no "What's this" button.
  setSizeGripEnabled(false);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

Form::~Form() = default;

void Form::setUp(const char* objectName, const QString& caption, int helpContext) {
  setObjectName(QString::fromLatin1(objectName));
  setWindowTitle(caption);
  setWindowIcon(ResourceIcon("MAINICON"));
  setHelpContext(helpContext);
  describe(this, caption.trimmed());
}

void Form::setModalResult(ModalResult result) {
  result_ = result;
  if (dispatchDepth_ == 0) closeIfResultSet();
}

void Form::closeIfResultSet() {
  if (modal_ && result_ != ModalResult::None && !closing_) {
    closing_ = true;
    QDialog::done(static_cast<int>(result_));
    closing_ = false;
  }
}

ModalResult Form::showModal() {
  QWidget* before = QApplication::activeWindow();
  result_ = ModalResult::None;
  modal_ = true;
  setWindowModality(Qt::ApplicationModal);
  // While the program is shrunk to an icon, a window it shows waits there
  // too, until the program is restored.
  setWindowState(services_.app.minimized() ? windowState() | Qt::WindowMinimized
                                             : windowState() & ~Qt::WindowMinimized);
  exec();
  modal_ = false;
  if (result_ == ModalResult::None) result_ = ModalResult::Cancel;
  // The window that was active before becomes active again, as it does in
  // Windows; a platform without a window manager would leave none active.
  if (before && before != this && before->isVisible()) MakeActive(before);
  return result_;
}

namespace {

// Makes Qt take `window` for the active one where the platform will not
// say so itself (no window manager, or a focus it never lost).
void TellQtItIsActive(QWidget* window) {
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  QApplication::setActiveWindow(window);
  QT_WARNING_POP
}

}  // namespace

void RunSoon(QObject* context, std::function<void()> work) {
  // A zero-interval timer rather than a posted call: calls posted while a
  // posted call runs wait until it returns, and a handler that shows a
  // modal window would hold back everything posted meanwhile.
  auto* timer = new QTimer(context);
  timer->setSingleShot(true);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, context, [timer, work = std::move(work)] {
    timer->deleteLater();
    work();
  });
  timer->start();
}

void MakeActive(QWidget* window) {
  window->activateWindow();
  QPointer<QWidget> w(window);
  RunSoon(window, [w] {
    if (w && w->isVisible() && !w->isActiveWindow()) {
      TellQtItIsActive(w);
    }
  });
}

void Form::showHelp(int context) {
  std::string err;
  if (!WinHelp(services_.files, services_.help, services_.app.helpFile(), context, &err))
    ShowMessage(services_.messages, MessageKind::Error, err, kButtonOK);
}

void Form::dispatch(const std::function<void()>& handler) {
  ++dispatchDepth_;
  try {
    handler();
  } catch (const std::exception& e) {
    services_.app.reportError(e.what());
  } catch (...) {
    services_.app.reportError("An unexpected error occurred.");
  }
  --dispatchDepth_;
  if (dispatchDepth_ == 0) closeIfResultSet();
}

void Form::setClientSize(int width, int height) { setFixedSize(width, height); }

void Form::setSmallestClientSize(int width, int height) {
  smallest_ = QSize(width, height);
  setMinimumSize(smallest_);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(smallest_);
  // A window that grows says so: a grip in its corner, and a frame with
  // a button to maximize it where a window manager draws one.
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}

void Form::grows(QWidget* control, Growth growth) {
  followers_.push_back(Follower{control, control->geometry(), growth});
}

void Form::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (smallest_.isEmpty()) return;
  // Each edge from its place at the smallest size, so that two controls
  // sharing the growth meet where they met, rounded alike.
  const int dx = std::max(0, width() - smallest_.width());
  const int dy = std::max(0, height() - smallest_.height());
  auto share = [](int growth, double fraction) { return static_cast<int>(std::lround(growth * fraction)); };
  for (const Follower& f : followers_) {
    const QRect& p = f.place;
    const int left = p.left() + share(dx, f.growth.left);
    const int top = p.top() + share(dy, f.growth.top);
    const int right = p.left() + p.width() + share(dx, f.growth.right);
    const int bottom = p.top() + p.height() + share(dy, f.growth.bottom);
    f.control->setGeometry(left, top, right - left, bottom - top);
  }
}

void Form::centreOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  QRect frame = frameGeometry();
  move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) +
       (geometry().topLeft() - frame.topLeft()));
}

bool Form::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    ++activations_;
    activatedSinceShown_ = true;
    // Handlers run after the activation has been delivered, so a handler
    // that shows a modal box does not do so inside the platform's event.
    RunSoon(this, [this] {
      if (isVisible()) dispatch([this] { activated(); });
    });
  }
  return QDialog::event(event);
}

void Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  activatedSinceShown_ = false;
  // A form that is shown becomes the active window, as in Windows; the
  // platform may leave that to a window manager there may not be. A form
  // hidden while it had the platform's focus, and shown again before
  // another took it, gets no activation at all: as far as the platform
  // knows, nothing changed, so Qt is told directly.
  RunSoon(this, [this] {
    if (!isVisible() || activatedSinceShown_ || isActiveWindow()) return;
    if (QGuiApplication::focusWindow() == windowHandle()) {
      TellQtItIsActive(this);
    } else {
      activateWindow();
      raise();
    }
  });
}

void Form::closeEvent(QCloseEvent* event) {
  // The window's close button: a modal showing ends with Cancel, as if
  // Cancel had been chosen but without its handler; any other form hides.
  event->accept();
  if (modal_) {
    if (result_ == ModalResult::None) result_ = ModalResult::Cancel;
    closing_ = true;
    QDialog::done(static_cast<int>(result_));
    closing_ = false;
  }
}

void Form::reject() {
  // Escape presses the Cancel button, so its handler runs as for a click.
  if (cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled()) {
    cancelButton_->click();
    return;
  }
  if (modal_)
    setModalResult(ModalResult::Cancel);
  else
    QDialog::reject();
}

void Form::done(int code) {
  if (closing_) {
    QDialog::done(code);
    return;
  }
  // Closed from outside the modal result (the window's close button).
  if (modal_ && result_ == ModalResult::None) result_ = ModalResult::Cancel;
  closing_ = true;
  QDialog::done(code);
  closing_ = false;
}

void Form::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && helpContext_ != 0) {
    dispatch([this] { showHelp(helpContext_); });
    return;
  }
  QDialog::keyPressEvent(event);
}

void describe(QWidget* control, const QString& name, const QString& description) {
  QString plain = name;
  plain.remove(QLatin1Char('&'));
  control->setAccessibleName(plain);
  if (!description.isEmpty()) control->setAccessibleDescription(description);
}

}  // namespace pmw::forms
