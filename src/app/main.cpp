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
#include "platform/forms/folder_window.h"
#include "platform/forms/window_application.h"
#include "platform/forms/window_style.h"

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

constexpr const char kUsage[] =
    "Usage: pmwarden                      the intro window, then the lock editor\n"
    "       pmwarden PROGRAM [ARGUMENT...]  start PROGRAM once the password is given\n"
    "       pmwarden -UNINSTALL             remove PMWarden's locks and uninstall it\n"
    "\n"
    "PMWarden chooses which program groups Windows 3.x's Program Manager shows, which\n"
    "of its restrictions apply and whether PROGMAN.INI is write-protected.\n"
    "\n"
    "Environment: WINDIR (the Windows directory), WINEPREFIX, PMWARDEN_DRIVES (DOS\n"
    "drives, C=/srv/dos/c;D=/mnt/cdrom), PMWARDEN_RESTART_COMMAND (how Windows is\n"
    "restarted), PMWARDEN_USER (run as root: whose rights to work with). Without\n"
    "WINDIR and WINEPREFIX, the folder chosen at an earlier start (kept in\n"
    "$XDG_CONFIG_HOME/pmwarden/pmwarden.conf) comes before ~/.wine.\n"
    "\n"
    "Exit codes: 0 ended normally, Windows restarted, or PROGRAM was started (it is\n"
    "not waited for); 1 a start-up failure, Windows could not be restarted, or\n"
    "nothing was started (the password refused or cancelled, PROGRAM not found);\n"
    "3 no display. pmwarden-ctl(1) does the same from scripts.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Alone, these are for us; any other command line is the launcher's.
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::puts("pmwarden 2.3");
    return 0;
  }
  if (!displayConfigured()) {
    std::fprintf(stderr, kNoDisplay, displayName());
    return 3;
  }
  qtHandler = qInstallMessageHandler(onQtMessage);
  // Qt sees the program's name alone: options such as -platform or
  // -display in the launcher's command line belong to the program started.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication qt(qtArgc, qtArgv);
  startingQt = false;
  QApplication::setApplicationName(QStringLiteral("PMWarden"));
  // The program ends when its main window closes, not when no window is
  // visible: the intro window hides while the editor is shown.
  QApplication::setQuitOnLastWindowClosed(false);
  pmw::forms::UseWindowFont();
  pmw::forms::UseWindowStyle();

  pmw::HostFileSystem files;
  pmw::forms::WindowMessageService messages;
  pmw::forms::WindowHelpViewer help;
  pmw::forms::WindowApplication app(messages, files, help);
  app.connectHelp(messages, help);
  pmw::ProcessEnvironment env;
  pmw::forms::WindowFolderChooser folders;
  pmw::Services services{files, messages, app, env, help, pmw::TheHostSystemLog(), folders};
  app.setTitle("PMWarden");

  pmw::ProgramState state;
  state.Arguments = arguments;
  pmw::ProgramWindows windows;
  pmw::CreateProgramWindows(windows, state, services);
  if (app.ended()) return app.exitCode();
  // A start-up failure has been told; the program ends without its windows.
  if (app.terminationRequested()) return 1;

  pmw::TIntroPage& intro = *windows.IntroPage;
  if (state.Arguments.empty())
    intro.show();
  else
    // The command line needs only the password dialog: the intro window
    // stays out of sight.
    pmw::forms::RunSoon(&intro, [&intro] { intro.CheckCommandLine(); });
  int code = QApplication::exec();
  return app.ended() || app.exitCode() != 0 ? app.exitCode() : code;
}
