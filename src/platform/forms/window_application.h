// The application object of the windows: the core's application with its
// title given to Qt, minimize and restore of all the program's top-level
// windows together, and termination that ends Qt's message loop. It also
// joins the message boxes and the help window to the help file, and sets
// the font that the windows' fixed places and sizes were laid out for.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/application.h"
#include "platform/file_system.h"
#include "platform/forms/help_window.h"
#include "platform/forms/message_window.h"

namespace pmw::forms {

class WindowApplication : public Application {
 public:
  WindowApplication(MessageService& messages, FileSystem& files, HelpViewer& help);

  void minimize() override;
  void restore() override;
  void terminate() override;
  void endNow(int exitCode) override;

  // Opens the help file at a context, as a Help button does.
  void showHelp(int context);

  // Joins a window message service and help window to this application's
  // help file.
  void connectHelp(WindowMessageService& messages, WindowHelpViewer& help);

 private:
  FileSystem& files_;
  HelpViewer& help_;
  std::vector<QPointer<QWidget>> minimizedWindows_;
};

// The font of every window, so text fits the fixed layouts on any host.
void UseWindowFont();

}  // namespace pmw::forms
