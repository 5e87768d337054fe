// Takes a picture of every window of the program, and of a message box
// with a Help button, as they look on the demo Windows installation.
// Usage: pmw-screenshots OUTPUT-FOLDER HELP-FILE
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "access/password_dialogs.h"
#include "access/settings_record.h"
#include "app/intro_window.h"
#include "app/program_windows.h"
#include "app/restart_dialog.h"
#include "editor/about_box.h"
#include "editor/lock_editor.h"
#include "fixtures/demo_windows.h"
#include "platform/forms/window_application.h"
#include "support/fakes.h"

namespace {

std::string outDir;

void save(QWidget& window, const char* name) {
  QApplication::processEvents();
  QString path = QString::fromStdString(outDir + "/" + name + ".png");
  if (!window.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

void shoot(pmw::forms::Form& form, const char* name) {
  form.show();
  save(form, name);
  form.hide();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER HELP-FILE\n", argv[0]);
    return 2;
  }
  outDir = argv[1];
  QApplication qapp(argc, argv);
  pmw::forms::UseWindowFont();

  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("pmw-screenshots-" + std::to_string(getpid()));
  fs::remove_all(root);
  std::string windows = pmw::fixtures::WriteDemoWindows(root.string());
  fs::path program = root / "PMWARDEN" / "pmwarden";
  {
    std::ofstream out(program, std::ios::binary);
    std::string body(4096, '\x7f');
    out.write(body.data(), std::streamsize(body.size()));
    auto record = pmw::InitialSettingsRecord();
    out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
  }
  fs::copy_file(argv[2], root / "PMWARDEN" / "PMWARDEN.HLP");

  pmw::HostFileSystem files;
  pmw::forms::WindowMessageService messages;
  pmw::forms::WindowHelpViewer help;
  pmw::forms::WindowApplication app(messages, files, help);
  app.connectHelp(messages, help);
  pmw::test::FakeEnvironment env;
  env.variables["WINDIR"] = windows;
  env.executable = program.string();
  pmw::Services services{files, messages, app, env, help};

  app.setTitle("PMWarden");
  pmw::ProgramState state;
  pmw::ProgramWindows w;
  pmw::CreateProgramWindows(w, state, services);

  shoot(*w.IntroPage, "intro-window");
  w.DualListDlg->SrcList->setSelected(1, true);
  shoot(*w.DualListDlg, "lock-editor");
  shoot(*w.PasswordDlg, "password");
  w.PasswordChange->PasswordFirst->setText("SECRET");
  shoot(*w.PasswordChange, "change-password");
  shoot(*w.AboutBox, "about-box");
  shoot(*w.RestartWindows, "restart-dialog");

  messages.onShown = [](QDialog& box) {
    save(box, "message-box");
    box.reject();
  };
  pmw::ShowMessage(messages, pmw::MessageKind::Confirmation,
                   "Do you want to restore PROGMAN.INI from the backup made when you installed "
                   "PMWarden?",
                   pmw::kButtonYes | pmw::kButtonNo | pmw::kButtonHelp, 6);

  app.showHelp(1);
  if (help.window()) {
    save(*help.window(), "help-window");
    help.window()->hide();
  }
  fs::remove_all(root);
  return 0;
}
