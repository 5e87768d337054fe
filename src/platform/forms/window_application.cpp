/*
 * Carries the core application's state changes over to Qt: each override calls the base first,
 * then acts on the windows or the event loop. minimize() and restore() share a list of windows,
 * and help requests from boxes and the help window meet in showHelp().
 */
#include "platform/forms/window_application.h"

#include <QApplication>
#include <QFont>

namespace pmw::forms {

WindowApplication::WindowApplication(MessageService& messages, FileSystem& files, HelpViewer& help)
    : Application(messages), files_(files), help_(help) {}

void WindowApplication::minimize() {
  Application::minimize();
  minimizedWindows_.clear();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && !w->isMinimized()) {
      minimizedWindows_.emplace_back(w);
      w->showMinimized();
    }
  }
}

void WindowApplication::restore() {
  Application::restore();
  // Also the windows shown while the program was minimized.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isMinimized()) minimizedWindows_.emplace_back(w);
  for (const QPointer<QWidget>& w : minimizedWindows_)
    if (w && w->isMinimized()) w->showNormal();
  minimizedWindows_.clear();
}

void WindowApplication::terminate() {
  Application::terminate();
  // Queued, so the quit runs from the event loop after the current handler has returned.
  QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
}

void WindowApplication::endNow(int exitCode) {
  Application::endNow(exitCode);
  QApplication::exit(exitCode);
}

void WindowApplication::showHelp(int context) {
  std::string err;
  if (!WinHelp(files_, help_, helpFile(), context, &err))
    ShowMessage(messages(), MessageKind::Error, err, kButtonOK);
}

void WindowApplication::connectHelp(WindowMessageService& messages, WindowHelpViewer& help) {
  // Both handlers hold `this`, so they must not be called once this application is gone.
  messages.openHelp = [this](int context) { showHelp(context); };
  help.openContext = [this](int context) { showHelp(context); };
}

void UseWindowFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  // A size in pixels does not grow with the screen's DPI, as one in points would.
  font.setPixelSize(11);
  QApplication::setFont(font);
}

}  // namespace pmw::forms
