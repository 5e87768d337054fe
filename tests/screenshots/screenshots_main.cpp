// Takes a picture of every window of the program, and of its message
// boxes, as they look in use on the demo Windows installation. With a
// LOOK (dark: on a dark palette; 2x: as started with QT_SCALE_FACTOR=2,
// which the caller sets), only the lock editor and the restart dialog,
// named with it.
// Usage: pmw-screenshots OUTPUT-FOLDER HELP-FILE [LOOK]
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "access/password_dialogs.h"
#include "access/settings_record.h"
#include "app/intro_window.h"
#include "app/program_windows.h"
#include "app/restart_dialog.h"
#include "app/startup_loading.h"
#include "editor/about_box.h"
#include "editor/lock_editor.h"
#include "editor/preview_window.h"
#include "platform/forms/qt_text.h"
#include "fixtures/demo_windows.h"
#include "fixtures/group_file.h"
#include "fixtures/progman_exe.h"
#include "platform/forms/folder_window.h"
#include "platform/forms/window_application.h"
#include "platform/forms/window_style.h"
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

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

void group(const std::filesystem::path& path, const std::string& title) {
  pmw::fixtures::GroupSpec layout;
  layout.title = title;
  layout.items = {{"Item", "ITEM.EXE", ""}};
  writeFile(path, pmw::fixtures::MakeGroupFile(layout));
}

// The lock editor on an installation of another kind, as its environment
// points PMWarden at it.
void shootEditorOn(pmw::Services& base, const std::string& programFile, const std::map<std::string, std::string>& vars,
                   const char* name) {
  pmw::test::FakeEnvironment env;
  env.variables = vars;
  env.executable = programFile;
  pmw::Services services{base.files, base.messages, base.app, env, base.help, base.log, base.folders};
  pmw::ProgramState state;
  pmw::ProgramWindows w;
  pmw::CreateProgramWindows(w, state, services);
  shoot(*w.dualListDlg(), name);
}

// The lock editor of a room's forty groups made larger: every group
// shown, the twin titles with their entries, and the write protection
// half set (PROGMAN.INI read-only, PROGMAN.EXE not patched).
void shootGrownEditor(pmw::Services& base, const std::string& programFile, const std::filesystem::path& root,
                      int width, int height, const char* name) {
  namespace fs = std::filesystem;
  const fs::path windows = root / "WINDOWS";
  std::string ini = "[Settings]\r\nSaveSettings=0\r\n\r\n[Groups]\r\n";
  const char* titles[] = {"Main", "Accessories", "Games", "StartUp", "Applications", "Games",
                          "Microsoft Office", "Encarta 95", "Paint Shop Pro", "Netscape Navigator",
                          "Turbo Pascal 7.0", "Borland C++ 4.5", "QBasic Lessons", "Typing Tutor",
                          "Mavis Beacon Teaches Typing", "Oregon Trail", "SimCity 2000", "Lemmings",
                          "Kid Pix", "Print Shop Deluxe", "Norton Utilities", "PC Tools",
                          "Network Tools", "Printers and Fonts", "Multimedia", "Sound Blaster",
                          "CD-ROM Tools", "Scanner", "Mathematics", "Geography", "Chemistry Lab",
                          "French Lessons", "German Lessons", "Library Catalogue",
                          "Teachers' programs for marking and reports, second floor", "Class 5B",
                          "Class 6A", "Exam Papers", "Utilities", "PMWarden"};
  int n = 0;
  for (const char* title : titles) {
    ++n;
    const std::string file = "G" + std::to_string(n) + ".GRP";
    group(windows / file, title);
    ini += std::string(n % 7 == 0 ? ";[PMWarden]" : "") + "Group" + std::to_string(n) +
           "=C:\\WINDOWS\\" + file + "\r\n";
  }
  writeFile(windows / "PROGMAN.INI", ini);
  writeFile(windows / "PROGMAN.EXE", pmw::fixtures::MakeProgmanExe());
  fs::permissions(windows / "PROGMAN.INI", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  pmw::test::FakeEnvironment env;
  env.variables = {{"WINDIR", windows.string()}};
  env.executable = programFile;
  pmw::Services services{base.files, base.messages, base.app, env, base.help, base.log, base.folders};
  pmw::ProgramState state;
  pmw::ProgramWindows w;
  pmw::CreateProgramWindows(w, state, services);
  pmw::TDualListDlg& editor = *w.dualListDlg();
  editor.resize(width, height);
  shoot(editor, name);
  fs::permissions(windows / "PROGMAN.INI", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string look = argc == 4 ? argv[3] : "";
  if ((argc != 3 && argc != 4) || (argc == 4 && look != "dark" && look != "2x")) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER HELP-FILE [dark|2x]\n", argv[0]);
    return 2;
  }
  outDir = argv[1];
  QApplication qapp(argc, argv);
  pmw::forms::UseWindowFont();
  pmw::forms::UseWindowStyle();
  if (look == "dark") {
    // A dark desktop's palette, as a dark theme gives it to every program.
    QPalette dark;
    const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xe8, 0xe8, 0xe8);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    QApplication::setPalette(dark);
  }

  namespace fs = std::filesystem;
  // One fixed name: the windows now show the Windows directory, and the
  // pictures are to read the same at every run.
  fs::path root = fs::temp_directory_path() / "pmwarden-demo";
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
  pmw::test::RecordingSystemLog log;  // the pictures' changes are no host's
  pmw::forms::WindowFolderChooser folders;
  pmw::Services services{files, messages, app, env, help, log, folders};

  app.setTitle("PMWarden");
  pmw::ProgramState state;
  pmw::ProgramWindows w;
  pmw::CreateProgramWindows(w, state, services);

  if (!look.empty()) {
    w.dualListDlg()->SrcList->setSelected(1, true);
    shoot(*w.dualListDlg(), ("lock-editor-" + look).c_str());
    shoot(*w.restartWindows(), ("restart-dialog-" + look).c_str());
    fs::remove_all(root);
    return 0;
  }
  shoot(*w.IntroPage, "intro-window");
  w.dualListDlg()->SrcList->setSelected(1, true);
  shoot(*w.dualListDlg(), "lock-editor");
  // The password as the launcher asks for it, naming what it will start.
  state.Arguments = {"dosbox", "-conf", "lab.conf"};
  shoot(*w.passwordDlg(), "password");
  state.Arguments.clear();
  // Empty, as the dialog opens.
  shoot(*w.passwordChange(), "change-password");
  shoot(*w.aboutBox(), "about-box");
  shoot(*w.restartWindows(), "restart-dialog");
  {
    pmw::TDualListDlg& editor = *w.dualListDlg();
    editor.SrcList->setSelected(0, true);
    editor.IncludeBtnClick();
    editor.CheckBox1->setChecked(true);
    pmw::TPreviewWindow preview(services, nullptr);
    preview.Changes->setPlainText(pmw::forms::ToQt(
        pmw::PreviewOf(*state.Opened, editor.CurrentChoices(), files)));
    shoot(preview, "preview-changes");
  }

  const char* boxName = "message-box";
  messages.onShown = [&boxName](QDialog& box) {
    save(box, boxName);
    box.reject();
  };
  pmw::ShowMessage(messages, pmw::MessageKind::Confirmation,
                   "Do you want to restore PROGMAN.INI from the backup made when you installed "
                   "PMWarden?",
                   pmw::kButtonYes | pmw::kButtonNo);
  // OK after another program changed PROGMAN.INI.
  boxName = "changed-on-disk";
  pmw::ShowMessage(messages, pmw::MessageKind::Confirmation, pmw::kChangedOnDiskText,
                   pmw::kButtonYes | pmw::kButtonNo);

  // Started from the desktop's menu in a home without PROGMAN.INI: the box
  // after the one of old, and the folder chooser it leads to.
  boxName = "windows-directory-box";
  {
    pmw::StartupOutcome outcome;
    outcome.triedFile = "/home/ann/PROGMAN.INI";
    outcome.triedReason = "there is no such file";
    pmw::ProgramState tried;
    tried.WindowsDir = "/home/ann/";
    messages.show(pmw::ProgmanIniTriedMessage(outcome, tried, true));
  }
  {
    // The folders' dates are a fixed day, so that the picture is the same
    // whenever it is taken.
    const auto day = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{
        std::chrono::sys_days{std::chrono::year{1992} / 4 / 6} + std::chrono::hours{12}});
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) fs::last_write_time(entry.path(), day);
    // The side bar names the home folder: Ann's, as in the box before,
    // not that of whoever takes the pictures.
    const fs::path home = root.parent_path() / "pmwarden-demo-home" / "ann";
    fs::create_directories(home);
    const std::string homeWas = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    pmw::forms::WindowFolderChooser chooser;
    chooser.onShown = [](QFileDialog& dialog) {
      save(dialog, "folder-chooser");
      dialog.reject();
    };
    chooser.chooseFolder({"Choose the Windows directory", root.string()});
    ::setenv("HOME", homeWas.c_str(), 1);
    fs::remove_all(home.parent_path());
  }

  // A DOSBox drive: C: and D: are host folders named by PMWARDEN_DRIVES.
  fs::path dosbox = root / "dosbox";
  std::string ini =
      "[Settings]\r\nSaveSettings=0\r\nOrder= 1 2 3\r\n\r\n[Groups]\r\n"
      "Group1=C:\\WINDOWS\\MAIN.GRP\r\nGroup2=C:\\WINDOWS\\GAMES.GRP\r\n"
      "Group3=D:\\CDTOOLS.GRP\r\n";
  writeFile(dosbox / "c" / "WINDOWS" / "PROGMAN.INI", ini);
  group(dosbox / "c" / "WINDOWS" / "MAIN.GRP", "Main");
  group(dosbox / "c" / "WINDOWS" / "GAMES.GRP", "Games");
  group(dosbox / "cdrom" / "CDTOOLS.GRP", "CD-ROM Tools");
  shootEditorOn(services, program.string(),
                {{"WINDIR", (dosbox / "c" / "WINDOWS").string()},
                 {"PMWARDEN_DRIVES",
                  "C=" + (dosbox / "c").string() + ";D=" + (dosbox / "cdrom").string()}},
                "editor-dosbox");

  // A Wine prefix: drive_c/windows, and its drives in dosdevices/.
  fs::path prefix = root / "wine";
  writeFile(prefix / "drive_c" / "windows" / "PROGMAN.INI",
            "[Groups]\r\nGroup1=C:\\windows\\main.grp\r\nGroup2=C:\\windows\\office.grp\r\n"
            ";[PMWarden]Group3=C:\\windows\\games.grp\r\n");
  group(prefix / "drive_c" / "windows" / "main.grp", "Main");
  group(prefix / "drive_c" / "windows" / "office.grp", "Office 4.2");
  group(prefix / "drive_c" / "windows" / "games.grp", "Games");
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  shootEditorOn(services, program.string(),
                {{"WINEPREFIX", prefix.string()}}, "editor-wine");

  shootGrownEditor(services, program.string(), root / "room", 1024, 900, "lock-editor-grown");

  app.showHelp(1);
  if (help.window()) {
    save(*help.window(), "help-window");
    help.window()->hide();
  }
  fs::remove_all(root);
  return 0;
}
