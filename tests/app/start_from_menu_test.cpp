// PMWarden started from the desktop's menu: in the home folder, without
// WINDIR, where nobody reads standard error. The boxes say which file was
// tried, the folder chooser (answered by script) gives the Windows
// directory, and the choice is taken again at the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "app/program_windows.h"
#include "editor/about_box.h"
#include "editor/lock_editor.h"
#include "fixtures/demo_windows.h"
#include "platform/forms/folder_window.h"
#include "support/window_harness.h"

namespace pmw {
namespace {

constexpr char kUnreadable[] = "An error occurred while trying to read the PROGMAN.INI file.";

// One start of the program: its own services over the test's files and
// surroundings, its state and its windows.
struct Start {
  Start(HostFileSystem& fs, const test::FakeEnvironment& env) : t(fs) { t.env = env; }
  ~Start() { windows.destroy(); }
  void run() { CreateProgramWindows(windows, state, services); }
  test::TestServices t;
  Services services = t.services();
  ProgramState state;
  ProgramWindows windows;
};

class StartFromMenuTest : public test::WindowTest {
 protected:
  StartFromMenuTest() {
    windowsDir = fixtures::WriteDemoWindows(root.file("dos/c"));
    home = root.mkdir("home");
    env.executable = root.write("PMWARDEN/pmwarden", programBytes());
    env.variables["HOME"] = home;
    env.variables["XDG_CONFIG_HOME"] = root.file("config");
    env.current = home;  // the menu starts it there, and the home holds no PROGMAN.INI
  }
  static std::string programBytes() {
    test::WindowsInstallation fresh;
    return fresh.root.read("PMWARDEN/pmwarden");
  }
  std::unique_ptr<Start> start() {
    auto s = std::make_unique<Start>(fs, env);
    s->run();
    return s;
  }
  std::string conf() const { return root.file("config/pmwarden/pmwarden.conf"); }

  test::TempDir root;
  HostFileSystem fs;
  test::FakeEnvironment env;
  std::string windowsDir, home;
  test::Watchdog watchdog;
};

// The box of old, then one that names the file tried and why that folder,
// and offers the chooser; a folder that is no Windows directory is refused
// with what it lacks and the chooser comes back; the good one is taken,
// the start goes on, and the choice is remembered.
TEST_F(StartFromMenuTest, ChosenFolderIsTakenAndTakenAgainAtTheNextStart) {
  const std::string elsewhere = root.mkdir("elsewhere");
  Start s(fs, env);
  s.t.folders.setNextFolder(elsewhere);
  s.t.folders.setNextFolder(windowsDir);
  ::testing::internal::CaptureStderr();
  s.run();
  const std::string told = ::testing::internal::GetCapturedStderr();

  const auto& shown = s.t.messages.shown;
  ASSERT_EQ(shown.size(), 3u) << told;
  EXPECT_EQ(shown[0].text, kUnreadable);
  EXPECT_EQ(shown[0].buttons, kButtonAbort);
  EXPECT_EQ(shown[1].kind, MessageKind::Confirmation);
  EXPECT_EQ(shown[1].buttons, kButtonYes | kButtonNo);
  EXPECT_EQ(shown[1].text,
            "PMWarden could not read " + home + "/PROGMAN.INI: there is no such file.\r\r"
            "No Windows directory was named, so PMWarden looked in the folder it was started in, " +
                home + ".\r\rChoose the Windows directory now? Choose the folder that holds "
                "PROGMAN.INI, or a Wine prefix; PMWarden remembers it for the next start.");
  EXPECT_EQ(shown[2].kind, MessageKind::Error);
  EXPECT_EQ(shown[2].text,
            elsewhere + " holds no PROGMAN.INI, and it is no Wine prefix with one in "
                        "drive_c/windows.\r\rChoose the Windows directory of Windows 3.x (the "
                        "folder that holds PROGMAN.INI), or a Wine prefix with Windows 3.x in "
                        "drive_c/windows.");
  ASSERT_EQ(s.t.folders.asked.size(), 2u);
  EXPECT_EQ(s.t.folders.asked[0].caption, "Choose the Windows directory");
  EXPECT_EQ(s.t.folders.asked[0].startFolder, home);
  EXPECT_EQ(s.t.folders.asked[1].startFolder, elsewhere);  // opens again where the user was

  EXPECT_FALSE(s.t.app.terminationRequested()) << told;
  EXPECT_EQ(s.state.WindowsDir, windowsDir + "/");
  ASSERT_NE(s.state.Opened, nullptr);
  EXPECT_EQ(s.windows.dualListDlg()->DstList->itemText(0), "Games");
  // Standard error still says what it said.
  EXPECT_NE(told.find("PMWarden: cannot read " + home + "/PROGMAN.INI: there is no such file.\n"),
            std::string::npos)
      << told;
  ASSERT_TRUE(std::filesystem::exists(conf()));
  EXPECT_NE(test::ReadHostFile(conf()).find("WindowsDirectory=" + windowsDir + "\n"),
            std::string::npos);
  EXPECT_EQ(test::HostMode(conf()), 0600u);

  // The next start takes it with no box and no chooser.
  auto next = start();
  EXPECT_TRUE(next->t.messages.shown.empty()) << next->t.messages.texts().front();
  EXPECT_TRUE(next->t.folders.asked.empty());
  EXPECT_FALSE(next->t.app.terminationRequested());
  EXPECT_EQ(next->state.WindowsDir, windowsDir + "/");

  // WINDIR still comes first.
  const std::string other = fixtures::WriteDemoWindows(root.file("other/c"));
  env.variables["WINDIR"] = other;
  auto withWindir = start();
  EXPECT_TRUE(withWindir->t.messages.shown.empty());
  EXPECT_EQ(withWindir->state.WindowsDir, other + "/");
}

// A remembered folder that no longer holds PROGMAN.INI is not used
// silently: the boxes again, naming it as the earlier choice; No ends the
// program as it always ended.
TEST_F(StartFromMenuTest, ARememberedFolderWithoutProgmanIniBringsTheBoxesBack) {
  {
    Start s(fs, env);
    s.t.folders.setNextFolder(windowsDir);
    s.run();
    ASSERT_FALSE(s.t.app.terminationRequested());
  }
  std::filesystem::remove(windowsDir + "/PROGMAN.INI");
  Start s(fs, env);
  s.t.messages.setNextAnswer(ModalResult::Abort);
  s.t.messages.setNextAnswer(ModalResult::No);
  ::testing::internal::CaptureStderr();
  s.run();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(s.t.messages.shown.size(), 2u);
  EXPECT_EQ(s.t.messages.shown[0].text, kUnreadable);
  EXPECT_EQ(s.t.messages.shown[1].text,
            "PMWarden could not read " + windowsDir + "/PROGMAN.INI: there is no such file.\r\r" +
                windowsDir + " is the Windows directory chosen at an earlier start.\r\rChoose the "
                "Windows directory now? Choose the folder that holds PROGMAN.INI, or a Wine "
                "prefix; PMWarden remembers it for the next start.");
  EXPECT_TRUE(s.t.folders.asked.empty());
  EXPECT_TRUE(s.t.app.terminationRequested());
}

// A chosen folder whose PROGMAN.INI still cannot be read (here a pipe of
// that name) brings the boxes back, naming it as the folder just chosen;
// nothing is remembered.
TEST_F(StartFromMenuTest, AChosenFolderThatStillCannotBeReadIsToldAgain) {
  const std::string odd = root.mkdir("odd");
  ASSERT_EQ(::mkfifo((odd + "/PROGMAN.INI").c_str(), 0600), 0);
  Start s(fs, env);
  s.t.folders.setNextFolder(odd);
  s.t.messages.setNextAnswer(ModalResult::Abort);
  s.t.messages.setNextAnswer(ModalResult::Yes);
  s.t.messages.setNextAnswer(ModalResult::Abort);
  s.t.messages.setNextAnswer(ModalResult::No);
  ::testing::internal::CaptureStderr();
  s.run();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(s.t.messages.shown.size(), 4u);
  EXPECT_EQ(s.t.messages.shown[2].text, kUnreadable);
  EXPECT_EQ(s.t.messages.shown[3].text,
            "PMWarden could not read " + odd + "/PROGMAN.INI: it is not a regular file (a pipe, device or socket).\r\r" + odd +
                " is the folder just chosen.\r\rChoose the Windows directory now? Choose the folder "
                "that holds PROGMAN.INI, or a Wine prefix; PMWarden remembers it for the next start.");
  EXPECT_EQ(s.t.folders.asked.size(), 1u);
  EXPECT_TRUE(s.t.app.terminationRequested());
  EXPECT_FALSE(std::filesystem::exists(conf()));
}

// A Wine prefix chosen is worked on in its drive_c/windows, and the
// editor's status line and the about box say so; a DOS drive folder is
// named with its C:. The status line stands below the lists, in the
// editor's size of old.
TEST_F(StartFromMenuTest, ThePrefixChosenAndTheKindOfFolderAreNamedInTheWindows) {
  const std::string prefix = root.mkdir("wine");
  root.mkdir("wine/dosdevices");
  const std::string inPrefix = fixtures::WriteDemoWindows(prefix + "/drive_c");
  struct Case {
    std::string chosen, windowsDir, kind;
  } cases[] = {
      {prefix, inPrefix, "Wine prefix " + prefix},
      {windowsDir, windowsDir, "DOS drive folder; C: is " + root.file("dos/c")},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root.file("config"));
    Start s(fs, env);
    s.t.folders.setNextFolder(c.chosen);
    ::testing::internal::CaptureStderr();
    s.run();
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(s.t.app.terminationRequested()) << c.chosen;
    EXPECT_EQ(s.state.WindowsDir, c.windowsDir + "/");
    TDualListDlg& editor = *s.windows.dualListDlg();
    const QString line = QString::fromStdString("Windows directory: " + c.windowsDir + " (" + c.kind + ")");
    EXPECT_EQ(editor.StatusLine->toolTip(), line);
    EXPECT_EQ(editor.StatusLine->accessibleName(), line);
    editor.show();
    EXPECT_EQ(editor.StatusLine->parentWidget(), editor.Client);
    EXPECT_EQ(editor.StatusLine->geometry(), QRect(6, 209, 623, 15));
    EXPECT_TRUE(editor.StatusLine->isVisible());
    EXPECT_EQ(editor.size(), QSize(632, 412));
    // Shortened in its middle only where the path is too long to fit.
    if (editor.StatusLine->fontMetrics().horizontalAdvance(line) <= editor.StatusLine->width()) {
      EXPECT_EQ(editor.StatusLine->text(), line);
    }
    editor.hide();
    TAboutBox& about = *s.windows.aboutBox();
    EXPECT_EQ(about.DirectoryHeading->text(), "Windows directory:");
    EXPECT_EQ(about.DirectoryLine->toolTip(), QString::fromStdString(c.windowsDir));
    EXPECT_EQ(about.KindLine->toolTip(), QString::fromStdString(c.kind));
    EXPECT_TRUE(about.accessibleDescription().endsWith(line));
  }
}

// A path too long for the status line loses its middle, never the kind of
// folder at its end; its tip holds it whole.
TEST_F(StartFromMenuTest, ALongPathOnTheStatusLineKeepsItsKind) {
  const std::string deep = fixtures::WriteDemoWindows(root.file(std::string(200, 'x') + "/c"));
  env.variables["WINDIR"] = deep;
  Start s(fs, env);
  s.run();
  ASSERT_FALSE(s.t.app.terminationRequested());
  QLabel* line = s.windows.dualListDlg()->StatusLine;
  EXPECT_EQ(line->toolTip().toStdString(), "Windows directory: " + deep + " (DOS drive folder; C: is " +
                                               root.file(std::string(200, 'x') + "/c") + ")");
  EXPECT_TRUE(line->text().startsWith("Windows directory: " + QString::fromStdString(root.path())))
      << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith("/WINDOWS (DOS drive folder)")) << line->text().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
}

// Named by WINDIR, the folder is the user's own choice: the box says which
// file was tried and how to mend WINDIR, and no chooser is offered (its
// choice would lose to WINDIR at the next start). A folder that is not
// there is told in the words of a file that is not there.
TEST_F(StartFromMenuTest, AFolderNamedByWindirIsToldWithoutTheChooser) {
  const struct Case {
    std::string folder, reason;
  } cases[] = {
      {root.mkdir("empty"), "there is no such file"},
      {root.file("nowhere"), "there is no such folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    env.variables["WINDIR"] = c.folder;
    Start s(fs, env);
    ::testing::internal::CaptureStderr();
    s.run();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    ASSERT_EQ(s.t.messages.shown.size(), 2u);
    EXPECT_EQ(s.t.messages.shown[0].text, kUnreadable);
    EXPECT_EQ(s.t.messages.shown[1].kind, MessageKind::Error);
    EXPECT_EQ(s.t.messages.shown[1].buttons, kButtonOK);
    EXPECT_EQ(s.t.messages.shown[1].text,
              "PMWarden could not read " + c.folder + "/PROGMAN.INI: " + c.reason + ".\r\rWINDIR "
              "names " + c.folder + " as the Windows directory.\r\rSet WINDIR to the folder that holds "
              "PROGMAN.INI, or leave it unset to choose the folder when PMWarden starts.");
    EXPECT_TRUE(s.t.folders.asked.empty());
    EXPECT_TRUE(s.t.app.terminationRequested());
    EXPECT_FALSE(std::filesystem::exists(conf()));
  }
}

// The window form of the chooser: Qt's own dialog (so that scripts and
// Xvfb can work it), folders only, opened where asked; a path typed and
// Enter choose it, Escape chooses nothing.
TEST_F(StartFromMenuTest, TheFolderDialogTakesATypedPathAndEscapeTakesNothing) {
  root.mkdir("home/Windows 3.1 from the floppies");
  forms::WindowFolderChooser chooser;
  int shown = 0;
  chooser.onShown = [&](QFileDialog& dialog) {
    ++shown;
    EXPECT_EQ(dialog.objectName(), "FolderChooser");
    EXPECT_EQ(dialog.windowTitle(), "Choose the Windows directory");
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), home);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    auto* details = dialog.findChild<QTreeView*>();
    ASSERT_NE(details, nullptr);
    QHeaderView* header = details->header();
    if (shown == 1) {
      // The date's column made narrow, as a user may leave it: Qt keeps
      // it so in its settings for the next dialog.
      header->setStretchLastSection(false);
      header->setSectionResizeMode(3, QHeaderView::Interactive);
      header->resizeSection(3, 30);
      // Typed as a whole (the completer's popup takes single keys here;
      // the end-to-end test types it key by key on a real X server).
      name->setText(QString::fromStdString(windowsDir));
      QTest::keyClick(name, Qt::Key_Return);
    } else {
      // The next one shows every column but the name's whole, once the
      // folder is read. (A failure here goes on to close the dialog,
      // which would else wait.)
      EXPECT_TRUE(test::WaitFor([&] { return details->model()->rowCount(details->rootIndex()) > 0; }))
          << "the folder's contents never showed";
      QApplication::processEvents();
      EXPECT_EQ(header->count(), 4);
      for (int column = 1; column < header->count(); ++column)
        EXPECT_GE(details->columnWidth(column), static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column))
            << "column " << column << " of " << details->columnWidth(column);
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }
  };
  EXPECT_EQ(chooser.chooseFolder({"Choose the Windows directory", home}), windowsDir);
  EXPECT_EQ(chooser.chooseFolder({"Choose the Windows directory", home}), std::nullopt);
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace pmw
