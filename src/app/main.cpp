// PMWarden's entry: the application with its title, every window made once
// in order (the intro window's creation loads everything), then the message
// loop until the program ends. Any arguments are a command line for the
// launcher, or "-UNINSTALL".
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/intro_window.h"
#include "app/program_windows.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/forms/window_application.h"

namespace {

constexpr const char kNoDisplay[] =
    "PMWarden: cannot open a window: no display could be reached (DISPLAY=%s). Run it on a "
    "desktop, or without one under Xvfb: xvfb-run -a pmwarden\n";

const char* displayName() {
  const char* display = std::getenv("DISPLAY");
  return display && *display ? display : "unset";
}

// Qt ends a program that cannot reach its display with a crash; say what
// is wrong in one line and leave with an exit code instead. Qt's own notes
// about the platform are dropped until the windows exist.
bool startingQt = true;
QtMessageHandler qtHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (startingQt && type == QtFatalMsg) {
    std::fprintf(stderr, kNoDisplay, displayName());
    std::_Exit(3);
  }
  if (startingQt && context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
  qtHandler(type, context, text);
}

bool displayConfigured() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;  // the user chose a platform
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!displayConfigured()) {
    std::fprintf(stderr, kNoDisplay, displayName());
    return 3;
  }
  qtHandler = qInstallMessageHandler(onQtMessage);
  QApplication qt(argc, argv);
  startingQt = false;
  QApplication::setApplicationName(QStringLiteral("PMWarden"));
  // The program ends when its main window closes, not when no window is
  // visible: the intro window hides while the editor is shown.
  QApplication::setQuitOnLastWindowClosed(false);
  pmw::forms::UseWindowFont();

  pmw::HostFileSystem files;
  pmw::forms::WindowMessageService messages;
  pmw::forms::WindowHelpViewer help;
  pmw::forms::WindowApplication app(messages, files, help);
  app.connectHelp(messages, help);
  pmw::ProcessEnvironment env;
  pmw::Services services{files, messages, app, env, help};
  app.setTitle("PMWarden");

  pmw::ProgramState state;
  state.Arguments = arguments;
  pmw::ProgramWindows windows;
  pmw::CreateProgramWindows(windows, state, services);
  if (app.ended()) return app.exitCode();
  // A start-up failure has been told; the program ends without its windows.
  if (app.terminationRequested()) {
    std::fputs(state.StartupFailure.c_str(), stderr);
    return 1;
  }

  pmw::TIntroPage& intro = *windows.IntroPage;
  if (state.Arguments.empty())
    intro.show();
  else
    // The command line needs only the password dialog: the intro window
    // stays out of sight.
    pmw::forms::RunSoon(&intro, [&intro] { intro.CheckCommandLine(); });
  int code = QApplication::exec();
  return app.ended() ? app.exitCode() : code;
}
