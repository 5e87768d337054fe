/*
 * Checks the program's six windows in process, against a demo Windows installation written to disk
 * for each test. The fixture lays out the files and the environment. CreateProgramWindows then
 * loads them and builds the windows, so a test about a failed or special start changes the files
 * before that call. The other tests read the finished windows or drive them with clicks and keys,
 * and find the effects in what w.test kept: messages, help topics and the state of the
 * application. The contrast and access key tests rest on free helpers, each defined just above the
 * test that uses it.
 */
#include "app/program_windows.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "access/password_dialogs.h"
#include "access/settings_record.h"
#include "app/intro_window.h"
#include "app/restart_dialog.h"
#include "editor/about_box.h"
#include "editor/lock_editor.h"
#include "fixtures/demo_windows.h"
#include "support/window_harness.h"

namespace pmw {
namespace {

// GoogleTest builds a new fixture for each test, so a file overwritten or a variable set in one
// test does not reach the next.
class ProgramWindowsTest : public test::WindowTest {
 protected:
  ProgramWindowsTest() {
    std::string windowsDir = fixtures::WriteDemoWindows(w.root.path());
    // The loading takes the Windows directory from this variable in the test's own environment;
    // the first test expects it back with a trailing slash.
    w.test.env.variables["WINDIR"] = windowsDir;
    // A small help file with topics 1, 2 and 4. The intro window carries context 2 and the restart
    // dialog context 4.
    w.root.write("PMWARDEN/PMWARDEN.HLP",
                 "PMWARDEN HELP 1\n@topic 1 C\nc\n@topic 2 I\ni\n@topic 4 R\nr\n");
  }
  // Declared before windows and so destroyed after it: the state and services handed to
  // CreateProgramWindows outlive the windows made with them.
  test::WindowsInstallation w;
  ProgramWindows windows;
};

TEST_F(ProgramWindowsTest, IntroWindowLoadsEverythingTheOthersShow) {
  CreateProgramWindows(windows, w.state, w.services);
  // An assertion that stops the test, because the lines below dereference windows that a failed
  // start need not have made.
  ASSERT_FALSE(w.test.app.terminationRequested());
  EXPECT_EQ(w.state.WindowsDir, w.root.file("WINDOWS/"));
  EXPECT_EQ(w.test.app.helpFile(), w.root.file("PMWARDEN/PMWARDEN.HLP"));
  TDualListDlg& editor = *windows.dualListDlg();
  // SrcList holds the groups left in use and DstList the locked ones; both are compared whole, so
  // a missing, extra or reordered group fails.
  std::vector<std::string> use, lock;
  for (int i = 0; i < editor.SrcList->itemCount(); ++i) use.push_back(editor.SrcList->itemText(i));
  for (int i = 0; i < editor.DstList->itemCount(); ++i) lock.push_back(editor.DstList->itemText(i));
  EXPECT_EQ(use, (std::vector<std::string>{"Accessories", "Applications", "Main", "PMWarden",
                                           "StartUp"}));
  EXPECT_EQ(lock, std::vector<std::string>{"Games"});
  EXPECT_TRUE(editor.RadioButton2->isChecked());  // EditLevel=1
  // The intro window is left out of this list: the five others are created together with it but
  // must stay hidden until they are called for.
  for (QWidget* later : std::initializer_list<QWidget*>{
           windows.restartWindows(), windows.dualListDlg(), windows.passwordDlg(),
           windows.aboutBox(), windows.passwordChange()})
    EXPECT_FALSE(later->isVisible()) << later->objectName().toStdString();
}

// A start that cannot go on is told by the windows' side: standard error
// first, then each box in the order the loading met them, and the
// program ends.
TEST_F(ProgramWindowsTest, AFailedStartIsToldBoxByBoxAndEndsTheProgram) {
  // Two separate faults, a bad settings record here and a missing PROGMAN.INI next, show that the
  // loading goes on after the first and reports both.
  w.root.write("PMWARDEN/pmwarden", "too short for a record");
  std::filesystem::remove(w.progmanIniPath());
  // The capture has to begin before the windows are created, as the lines on standard error are
  // written during that call.
  testing::internal::CaptureStderr();
  CreateProgramWindows(windows, w.state, w.services);
  const std::string told = testing::internal::GetCapturedStderr();
  // Stops the test on another count, since the next lines index both entries.
  ASSERT_EQ(w.test.messages.shown.size(), 2u);
  EXPECT_EQ(w.test.messages.shown[0].text, "Unable to start PMWarden.  Please re-install it.");
  EXPECT_EQ(w.test.messages.shown[1].text,
            "An error occurred while trying to read the PROGMAN.INI file.");
  for (const Message& box : w.test.messages.shown) {
    EXPECT_EQ(box.kind, MessageKind::Error);
    EXPECT_EQ(box.buttons, kButtonAbort);
  }
  // Here the end is only asked for and has not yet happened; with a carried-over record, in the
  // next test, ended() is already true when the call returns.
  EXPECT_TRUE(w.test.app.terminationRequested());
  EXPECT_FALSE(w.test.app.ended());
  // Only the start of this line is compared, leaving the reason after the colon open, while the
  // PROGMAN.INI line is matched up to its line break.
  EXPECT_NE(told.find("PMWarden: the settings record of " + w.programFile() + " cannot be read: "),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("PMWarden: cannot read " + w.progmanIniPath() + ": there is no such file.\n"),
            std::string::npos)
      << told;
}

TEST_F(ProgramWindowsTest, ACarriedOverRecordIsToldAndEndsTheProgramAtOnce) {
  SettingsRecord old = InitialSettingsRecord();
  // The string is built from the record's iterators and not from a C string, so a zero byte within
  // the record would not cut the file short.
  w.root.write("PMWARDEN/PMWARDEN.OLD", std::string(old.begin(), old.end()));
  CreateProgramWindows(windows, w.state, w.services);
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  EXPECT_EQ(w.test.messages.shown[0].text,
            "Installation of new version of PMWarden completed.\rRestart it now to run the new version.");
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Information);
  EXPECT_TRUE(w.test.app.ended());
  EXPECT_EQ(w.test.app.exitCode(), 0);
}

TEST_F(ProgramWindowsTest, IntroWindowHasItsControlsAndItsExitEndsIt) {
  CreateProgramWindows(windows, w.state, w.services);
  TIntroPage& intro = *windows.IntroPage;
  EXPECT_EQ(intro.windowTitle(), "PMWarden");
  EXPECT_EQ(intro.size(), QSize(512, 309));
  EXPECT_EQ(intro.helpContext(), 2);
  EXPECT_EQ(intro.Label1->text(), "PMWarden 2.3 - a program manager utility");
  EXPECT_EQ(intro.BitBtn1->geometry(), QRect(407, 257, 89, 33));
  EXPECT_EQ(intro.BitBtn2->geometry(), QRect(308, 258, 89, 33));
  EXPECT_EQ(intro.BitBtn1->text(), "OK");
  EXPECT_EQ(intro.BitBtn2->text(), "Exit");
  EXPECT_EQ(intro.Timer1->interval(), 10000);
  // The timer must be off after creation; the next test switches it on itself.
  EXPECT_FALSE(intro.Timer1->enabled());
  EXPECT_FALSE(intro.windowIcon().isNull());

  intro.show();
  // Focus is settled only once the window is active, so the test waits for an activation before it
  // asks which control has the focus.
  ASSERT_TRUE(test::WaitFor([&] { return intro.activations() > 0; }));
  EXPECT_EQ(QApplication::focusWidget(), intro.BitBtn1);
  // The key goes to the window and not to the button, so it is the window that has to turn Escape
  // into Exit.
  QTest::keyClick(&intro, Qt::Key_Escape);  // presses Exit
  EXPECT_FALSE(intro.isVisible());
}

TEST_F(ProgramWindowsTest, IntroTimerRestoresTheMinimizedApplication) {
  CreateProgramWindows(windows, w.state, w.services);
  TIntroPage& intro = *windows.IntroPage;
  w.test.app.minimize();
  // Shortened from 10000 so that the wait below is brief.
  intro.Timer1->setInterval(10);
  intro.Timer1->setEnabled(true);
  EXPECT_TRUE(test::WaitFor([&] { return !w.test.app.minimized(); }));
  // The timer switches itself off when it fires, so the application is restored once and not again
  // at each interval.
  EXPECT_FALSE(intro.Timer1->enabled());
}

TEST_F(ProgramWindowsTest, RestartDialogReadsInOrderWithTheOptionInBlue) {
  CreateProgramWindows(windows, w.state, w.services);
  TRestartWindows& restart = *windows.restartWindows();
  EXPECT_EQ(restart.windowTitle(), "Start PMWarden locks ");
  EXPECT_EQ(restart.helpContext(), 4);
  std::vector<std::string> lines;
  // The order of Lines is the reading order, and the palette test relies on it when it takes the
  // option as Lines.at(5).
  for (QLabel* l : restart.Lines) lines.push_back(l->text().toStdString());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "In order to establish the locks you have created, PMWarden must",
                       "now restart Windows.  ",
                       "If you want to change what you have set up, then select the",
                       "Cancel button.",
                       "Make sure that Program Manager Options",
                       "Save settings on Exit",
                       "is turned off (not checked).",
                       "When ready to proceed, select the Restart button."}));
  for (QLabel* l : restart.Lines) {
    bool blue = l->palette().color(QPalette::WindowText) == QColor(0, 0, 255);
    // Comparing the two truth values checks both directions: the option must be blue, and no other
    // line may be.
    EXPECT_EQ(blue, l->text() == "Save settings on Exit") << l->text().toStdString();
    EXPECT_LE(l->sizeHint().width(), l->width()) << "cut off: " << l->text().toStdString();
  }
  EXPECT_EQ(restart.BitBtn1->text(), "Restart Windows");
  EXPECT_EQ(restart.BitBtn2->text(), "Cancel Restart");
  EXPECT_EQ(restart.BitBtn3->text(), "&Help");

  // A restart command that fails is Windows refusing the restart.
  w.test.env.variables["PMWARDEN_RESTART_COMMAND"] = "false";
  // The function given to RunModal acts while the dialog is open. Help must leave it open, since
  // the Return that follows still has to reach the restart button and close it.
  ModalResult result = test::RunModal(restart, [&] {
    EXPECT_EQ(QApplication::focusWidget(), restart.BitBtn1) << "the restart button has the focus";
    restart.BitBtn3->click();
    QTest::keyClick(restart.BitBtn1, Qt::Key_Return);
  });
  // A refused restart closes the dialog with Abort, a result of its own apart from Cancel and OK,
  // and leaves the program running.
  EXPECT_EQ(result, ModalResult::Abort);
  EXPECT_FALSE(w.test.app.ended());
  ASSERT_EQ(w.test.help.topics.size(), 1u);
  EXPECT_EQ(w.test.help.topics[0].context, 4);
  // The same dialog is opened again after the refusal, so it must be usable more than once.
  EXPECT_EQ(test::RunModal(restart, [&] { restart.BitBtn2->click(); }), ModalResult::Cancel);

  w.test.env.variables["PMWARDEN_RESTART_COMMAND"] = "true";  // accepted: the program ends
  EXPECT_EQ(test::RunModal(restart, [&] { restart.BitBtn1->click(); }), ModalResult::OK);
  EXPECT_TRUE(w.test.app.ended());
  EXPECT_EQ(w.test.app.exitCode(), 0);
}

// WCAG 2's relative luminance and contrast ratio, worked out here apart
// from the program's own.
double Luminance(const QColor& c) {
  // Undoes the sRGB coding of one channel, given as 0 to 1: linear near black, a power curve
  // above.
  auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  // The three weights add up to 1, so white gives 1, black 0 and pure blue only 0.0722.
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
// The order of the two colours does not matter. Black on white gives 1.05 / 0.05 = 21, and equal
// colours give 1. Pure blue on white gives 1.05 / 0.1222, about 8.6, but on black only 0.1222 /
// 0.05, about 2.4, so a dark palette needs a lighter blue to reach 4.5.
double Contrast(const QColor& a, const QColor& b) {
  const double x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The option's blue line reads on a light and on a dark palette, given to
// the whole program or to the dialog alone, also after the dialog was
// made: its text colour against the background it is drawn on, as the
// line's own palette has them, has a contrast of 4.5 or more, and on the
// light palettes it is blue itself.
TEST_F(ProgramWindowsTest, RestartDialogsBlueLineReadsOnLightAndDarkPalettes) {
  CreateProgramWindows(windows, w.state, w.services);
  TRestartWindows& restart = *windows.restartWindows();
  QLabel* option = restart.Lines.at(5);
  ASSERT_EQ(option->text(), "Save settings on Exit");
  // The application's palette is shared by the whole process, so it is kept here to be put back
  // after each pass.
  const QPalette before = QApplication::palette();
  // Sets one colour for the background roles and one for the text roles; the remaining roles keep
  // Qt's defaults.
  auto paletteOf = [](QColor window, QColor text) {
    QPalette p;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, window);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, text);
    return p;
  };
  const struct {
    const char* name;
    QPalette palette;
    bool light;
  } palettes[] = {
      {"light", paletteOf(QColor(0xf0, 0xf0, 0xf0), Qt::black), true},
      {"white", paletteOf(Qt::white, Qt::black), true},
      {"dark", paletteOf(QColor(0x35, 0x35, 0x35), Qt::white), false},
      {"darker", paletteOf(QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4)), false},
      {"black", paletteOf(Qt::black, Qt::white), false},
  };
  // The first pass reaches the dialog through the application's palette, the second through its
  // own. The dialog already exists in both, so its blue must follow a later change.
  for (bool wholeProgram : {true, false}) {
    for (const auto& p : palettes) {
      SCOPED_TRACE(std::string(p.name) + (wholeProgram ? " for the program" : " for the dialog"));
      if (wholeProgram)
        QApplication::setPalette(p.palette);
      else
        restart.setPalette(p.palette);
      restart.show();
      // Lets pending events, palette changes among them, be handled before the colours are read.
      QApplication::processEvents();
      const QColor text = option->palette().color(QPalette::WindowText);
      const QColor background = option->palette().color(QPalette::Window);
      EXPECT_EQ(background, p.palette.color(QPalette::Window)) << "the line is drawn on the window's background";
      EXPECT_GE(Contrast(text, background), 4.5) << text.name().toStdString() << " on " << background.name().toStdString();
      // High contrast alone would also let white through on a dark palette; the margin over red
      // demands that the text is still blue.
      EXPECT_GT(text.blue(), text.red() + 40) << "a blue: " << text.name().toStdString();
      if (p.light) {
        EXPECT_EQ(text, QColor(0, 0, 255));
      }
      // The other lines keep the palette's own text colour.
      EXPECT_EQ(restart.Lines.at(4)->palette().color(QPalette::WindowText), p.palette.color(QPalette::WindowText));
      restart.hide();
    }
    // An empty palette removes the dialog's own colours, so that it follows the application again.
    // The checks in the loop do not stop the test on failure, so both resets are reached.
    restart.setPalette(QPalette());
    QApplication::setPalette(before);
  }
}

TEST_F(ProgramWindowsTest, NoTextOfAnyWindowIsCutOff) {
  CreateProgramWindows(windows, w.state, w.services);
  for (QWidget* window : std::initializer_list<QWidget*>{
           windows.IntroPage.get(), windows.restartWindows(), windows.dualListDlg(),
           windows.passwordDlg(), windows.aboutBox(), windows.passwordChange()}) {
    // A child of a hidden window does not count as visible, so without this the loop would skip
    // every control.
    window->show();
    for (QWidget* control : window->findChildren<QWidget*>()) {
      if (!control->isVisible() || control->objectName().startsWith("qt_")) continue;
      QString text;
      // The width left for the text, reduced below for buttons: a push button 89 wide leaves 81, a
      // check box of that width 65. Labels keep all of it.
      int room = control->width();
      if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
      } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        text = button->text();
        // A box's indicator, or a button's frame, takes part of the width.
        room -= qobject_cast<QPushButton*>(button) ? 8
                : (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) ? 24
                                                                                           : 4;
      } else {
        continue;
      }
      // The access key marker is not drawn as a character: "&Help" is measured as "Help".
      text.remove(QLatin1Char('&'));
      EXPECT_LE(control->fontMetrics().horizontalAdvance(text), room)
          << window->objectName().toStdString() << "." << control->objectName().toStdString();
      // Wide enough is not enough: a control lower than one line of its font would cut the text at
      // the top or bottom.
      EXPECT_GE(control->height(), control->fontMetrics().height())
          << window->objectName().toStdString() << "." << control->objectName().toStdString();
    }
    window->hide();
  }
}

// The letter Alt presses for a text ("&&" is a plain "&"); 0 for none.
char AccessKeyOf(const QString& text) {
  // Stops one short of the end, so a trailing "&" with nothing after it gives no key and text[i +
  // 1] stays in range.
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      // Together with the loop's own step this passes both characters of the pair: "A && &b" skips
      // the first two marks and gives 'B'.
      ++i;
      continue;
    }
    // Upper case makes "&help" and "&Help" the same key, as they are for Alt. A character outside
    // Latin-1 becomes 0 and so counts as none.
    return text[i + 1].toUpper().toLatin1();
  }
  return 0;
}

// Who takes each access key of one scope: a window (its buttons, labels
// that lead to a control, group boxes and menu titles) or a menu (its
// items).
using KeyHolders = std::map<char, std::vector<std::string>>;

// Adds a holder under its key. A text without a key adds nothing, so each key in the map has at
// least one name.
void Hold(KeyHolders& keys, const QString& text, const QString& who) {
  if (char key = AccessKeyOf(text)) keys[key].push_back(who.toStdString());
}

// Gathers the keys of a window and of its menus as named scopes. A menu's title competes with the
// window's controls and goes into own, while its items compete only with each other and get a map
// of their own. The menu scopes come first, the window's last, once all its controls have been
// walked.
std::vector<std::pair<std::string, KeyHolders>> AccessKeyScopes(QWidget* window) {
  std::vector<std::pair<std::string, KeyHolders>> scopes;
  KeyHolders own;
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (control->objectName().startsWith("qt_")) continue;  // Qt's own parts
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      Hold(own, button->text(), button->objectName());
    else if (auto* label = qobject_cast<QLabel*>(control); label && label->buddy())
      Hold(own, label->text(), label->objectName());
    else if (auto* box = qobject_cast<QGroupBox*>(control))
      Hold(own, box->title(), box->objectName());
    else if (auto* bar = qobject_cast<QMenuBar*>(control))
      for (QAction* title : bar->actions()) {
        // A title that opens no menu is listed under its text, and adds no scope.
        Hold(own, title->text(), title->menu() ? title->menu()->objectName() : title->text());
        if (!title->menu()) continue;
        KeyHolders items;
        for (QAction* item : title->menu()->actions()) Hold(items, item->text(), item->objectName());
        scopes.emplace_back(window->objectName().toStdString() + " menu " +
                                title->menu()->objectName().toStdString(),
                            items);
      }
  }
  scopes.emplace_back(window->objectName().toStdString(), own);
  return scopes;
}

// Within a window, and within each of its menus, no two controls share an
// access key: Alt and a letter does one thing.
TEST_F(ProgramWindowsTest, NoTwoControlsOfAWindowShareAnAccessKey) {
  CreateProgramWindows(windows, w.state, w.services);
  // Counted to prove the walk found something: with no scopes or keys the loop would compare
  // nothing and pass.
  int scopes = 0, keys = 0;
  for (QWidget* window : std::initializer_list<QWidget*>{
           windows.IntroPage.get(), windows.restartWindows(), windows.dualListDlg(),
           windows.passwordDlg(), windows.aboutBox(), windows.passwordChange()}) {
    for (const auto& [scope, holders] : AccessKeyScopes(window)) {
      ++scopes;
      for (const auto& [key, who] : holders) {
        ++keys;
        std::string names;
        for (const std::string& name : who) names += " " + name;
        // Two controls marked "&Help" and "&Hide" would both be filed under 'H', giving a size of
        // 2 and a message that names them both.
        EXPECT_EQ(who.size(), 1u) << scope << ": Alt+" << key << " is taken by" << names;
      }
    }
  }
  // The six windows and the editor's three menus, every one walked.
  EXPECT_EQ(scopes, 9);
  // The editor's 16 and its menus' 4, the restart dialog's Help, the
  // password dialogs' 3.
  EXPECT_GE(keys, 24);
}

}  // namespace
}  // namespace pmw
