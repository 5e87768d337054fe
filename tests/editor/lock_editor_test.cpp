/*
 * Drives the lock editor window with real Qt events against a throwaway Windows installation on
 * disk, and checks both what the window shows and what ends up in PROGMAN.INI and the files beside
 * it. A test writes an installation, loads it into the shared program state, opens the editor on
 * that state, works its controls, and then reads the files back from the host. Message boxes, help
 * topics and system log lines are collected by the test services, so an answer to a question has
 * to be queued before the click that raises it. Modal windows are closed from callbacks set up
 * before they open.
 */
#include "editor/lock_editor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <QRadioButton>
#include <QListWidget>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "access/password_dialogs.h"
#include "app/program_windows.h"
#include "editor/about_box.h"
#include "editor/kept_state.h"
#include "editor/preview_window.h"
#include "fixtures/progman_exe.h"
#include "progman/change_record.h"
#include "progman/write_protection.h"
#include "platform/forms/qt_text.h"
#include "support/window_harness.h"

namespace pmw {
namespace {

using test::RunModal;
using Titles = std::vector<std::string>;

// Holds one installation, the links to the other program windows and the editor opened on them.
// Tests call install() first, since until then there is no editor. They may call it again, or
// build a new editor by hand after changing files that the window reads as it opens.
class LockEditorTest : public test::WindowTest {
 protected:
  // PROGMAN.INI with a group line for each title, the locked ones marked.
  void install(const Titles& unlocked, const Titles& locked = {},
               const std::vector<std::string>& restrictions = {}) {
    std::vector<std::string> lines = {"[Settings]", "SaveSettings=0", "", "[Groups]"};
    int n = 0;
    // Numbers run on from the unlocked titles to the locked ones: install({"Main"}, {"Games"})
    // makes Main Group1 and Games Group2. Tests that look for "Group2=" or a locked set of {2}
    // depend on this order.
    for (const Titles* titles : {&unlocked, &locked}) {
      for (const std::string& title : *titles) {
        ++n;
        std::string file = "G" + std::to_string(n) + ".GRP";
        w.group("WINDOWS/" + file, title);
        // The lists are told apart by address, not by content, so a title may stand in both. A
        // locked group keeps its Group line behind the ";[PMWarden]" marker, as in
        // ";[PMWarden]Group2=C:\WINDOWS\G2.GRP".
        lines.push_back(std::string(titles == &locked ? ";[PMWarden]" : "") + "Group" +
                        std::to_string(n) + "=C:\\WINDOWS\\" + file);
      }
    }
    lines.push_back("");
    lines.push_back("[Restrictions]");
    for (const std::string& r : restrictions) lines.push_back(r);
    // PROGMAN.INI has to be on disk before load(), which fills the state the editor is then built
    // from. Restrictions come last in the file, so a test can add odd lines there without moving
    // the group lines.
    w.progmanIni(lines);
    w.load();
    ASSERT_FALSE(w.test.app.terminationRequested());
    // On a second install() the new window is built before the assignment destroys the old one.
    // Tests that need the old window gone first, for instance before they put files back, call
    // editor.reset() themselves.
    editor = std::make_unique<TDualListDlg>(EditorStateOf(w.state), w.services, EditorLinksTo(windows));
    editor->show();
    // show() only asks for the window; focus and activation come later through the event loop.
    // Without the wait, tests of the keyboard focus could run before the window has it.
    ASSERT_TRUE(test::WaitFor([&] { return editor->activations() > 0; }));
  }

  // Reads the groups' own titles, in list order and in the bytes of the file. The text drawn in a
  // row can differ, by its character set or by an entry added to tell twins apart, and is read
  // through item(i)->text() instead.
  static Titles titles(forms::ListBox* list) {
    Titles out;
    for (int i = 0; i < list->itemCount(); ++i) out.push_back(list->itemText(i));
    return out;
  }
  // Gives row numbers in ascending order, so a result can be compared directly with a literal such
  // as {1}.
  static std::vector<int> selection(forms::ListBox* list) {
    std::vector<int> out;
    for (int i = 0; i < list->itemCount(); ++i)
      if (list->selected(i)) out.push_back(i);
    return out;
  }
  // Replaces the selection rather than adding to it. Titles match exactly, and every row with a
  // matching title is selected, so tests with two equal titles pick a row by number with
  // setSelected() instead. The order of the titles passed in has no effect.
  void select(forms::ListBox* list, const Titles& which) {
    list->clearSelection();
    for (int i = 0; i < list->itemCount(); ++i)
      for (const std::string& t : which)
        if (list->itemText(i) == t) list->setSelected(i, true);
  }
  // The control with the keyboard focus, by name.
  static std::string focused() {
    // No focus is reported as a name of its own, so that a comparison fails with a readable
    // message instead of reading through a null pointer.
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() : "(none)";
  }
  // A key pressed where the keyboard focus is.
  static void press(Qt::Key key) {
    // The key goes to the focused control and not to the window, which is what makes Tab and the
    // arrows start from the right place. ASSERT_NE needs a function that returns void, as this one
    // does.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key);
  }
  // True only if all three buttons are as given: ">" for include, "<" for exclude and "<<" for
  // all. The caller states the whole picture, so a button left enabled by mistake is noticed too.
  bool movesEnabled(bool include, bool exclude, bool all) const {
    return editor->IncludeBtn->isEnabled() == include &&
           editor->ExcludeBtn->isEnabled() == exclude && editor->ExAllBtn->isEnabled() == all;
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // editor goes before the window links and the installation whose state and services it was built
  // with.
  test::WindowsInstallation w;
  ProgramWindows windows;
  std::unique_ptr<TDualListDlg> editor;
};

TEST_F(LockEditorTest, ControlsStandAtTheirPlacesWithTheirTexts) {
  install({"Main"});
  EXPECT_EQ(editor->windowTitle(), "PMWarden Program Manager Security");
  EXPECT_EQ(editor->helpContext(), 5);
  struct Place {
    const char* name;
    int x, y, width, height;
    const char* text;
  };
  // A null text means that only the place is checked, as for the lists and the two group boxes.
  // Places are relative to the control's parent, here the client area below the menu bar.
  const Place places[] = {
      {"SrcLabel", 103, 8, 81, 16, "Groups to &use"},
      {"DstLabel", 433, 8, 97, 16, "Groups to &lock"},
      {"SrcList", 6, 24, 289, 185, nullptr},
      {"DstList", 340, 24, 289, 185, nullptr},
      {"IncludeBtn", 304, 64, 24, 24, ">"},
      {"ExcludeBtn", 304, 108, 24, 24, "<"},
      {"ExAllBtn", 304, 152, 24, 24, "<<"},
      {"GroupBox1", 5, 224, 251, 115, nullptr},
      {"GroupBox2", 282, 224, 347, 137, nullptr},
      {"WriteProtect", 290, 371, 207, 17, "&Write Protect PROGMAN.INI"},
      {"OKBtn", 4, 352, 77, 27, "OK"},
      {"CancelBtn", 90, 352, 77, 27, "Cancel"},
      {"BitBtn1", 178, 352, 77, 27, "H&elp"},
  };
  // Controls are found by object name, so a renamed control fails here even if it looks the same.
  // The text is read as a Qt property because labels and buttons both have one, though they share
  // no class that offers text().
  for (const Place& p : places) {
    auto* control = editor->Client->findChild<QWidget*>(p.name);
    ASSERT_NE(control, nullptr) << p.name;
    EXPECT_EQ(control->geometry(), QRect(p.x, p.y, p.width, p.height)) << p.name;
    if (p.text) {
      QString text = control->property("text").toString();
      EXPECT_EQ(text, p.text) << p.name;
    }
  }
  EXPECT_EQ(editor->CheckBox3->text(), "Disable &SAVE SETTINGS");
  EXPECT_EQ(editor->CheckBox3->pos(), QPoint(13, 63));
  EXPECT_EQ(editor->RadioButton3->text(), "No new, move, copy or delete of Program &Items");
  EXPECT_EQ(editor->RadioButton5->pos(), QPoint(8, 114));
  EXPECT_EQ(editor->SrcList->toolTip(), "These groups will stay active when you select OK");
  EXPECT_EQ(editor->IncludeBtn->toolTip(), "Move marked groups to lock");
  EXPECT_EQ(editor->Timer1->interval(), 500);
  EXPECT_FALSE(editor->Timer1->enabled());
  EXPECT_EQ(QApplication::focusWidget(), editor->OKBtn) << "OK has the focus when it opens";
}

// Groups unlocked for a while (pmwarden-ctl unlock --for) are told on the
// line below the lists and in their own tooltips; without any, nothing is
// shown there.
TEST_F(LockEditorTest, GroupsUnlockedForAWhileShowTheirTimeLeft) {
  // The numbers used in the kept state below follow from this order: Main is Group1, Games Group2
  // and Toys Group3.
  install({"Main", "Games", "Toys"});
  auto* line = editor->Client->findChild<QLabel*>("UnlockedLabel");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->isVisible());
  EXPECT_EQ(line->geometry(), QRect(6, 209, 623, 15));
  // In its place, the status line names the installation.
  EXPECT_TRUE(editor->StatusLine->isVisible());
  EXPECT_EQ(editor->StatusLine->geometry(), QRect(6, 209, 623, 15));
  EXPECT_TRUE(editor->StatusLine->text().startsWith("Windows directory: ")) << editor->StatusLine->text().toStdString();

  // Games' time ends 12 * 60 - 30 = 690 seconds from now, which shows as 12 minutes. The 30
  // seconds taken off leave room for the time the window needs to open before the count would drop
  // to 11. Toys' time ended 5 seconds ago.
  const int64_t now = std::time(nullptr);
  std::filesystem::create_directories(w.root.file("WINDOWS/PMWARDEN.BAK"));
  // Sealed with the key of no password, the password of this installation.
  const std::string kept = "[Wanted]\nSet=" + std::to_string(now) + "\nLocked=2,3\n[Unlocked]\nGroup2=" +
                           std::to_string(now + 12 * 60 - 30) + "\nGroup3=" + std::to_string(now - 5) + "\n";
  // The seal is computed over exactly the text that stands before the Seal line, so the line is
  // added last and nothing in the text may change afterwards.
  w.root.write("WINDOWS/PMWARDEN.BAK/WANTED.TXT", kept + "Seal=" + SealOf(Password().sealKey(), kept) + "\n");
  // The first editor opened before the kept state was written, so another one is opened to show
  // it.
  editor.reset();
  editor = std::make_unique<TDualListDlg>(EditorStateOf(w.state), w.services, EditorLinksTo(windows));
  editor->show();
  ASSERT_TRUE(test::WaitFor([&] { return editor->activations() > 0; }));
  // The label belongs to the editor just destroyed, so the old pointer is dead and the new
  // window's label has to be looked up.
  line = editor->Client->findChild<QLabel*>("UnlockedLabel");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  // Toys' time ran out: it is no longer unlocked for a while.
  EXPECT_EQ(line->text(),
            "Unlocked for a while: Games for 12 more minutes (no pmwarden-ctl watch runs to lock them again)");
  // Only Games has a tip of its own. Toys is listed in the kept state but has run out, and Main is
  // not in it; both rows must have an empty tip.
  for (int i = 0; i < editor->SrcList->itemCount(); ++i)
    EXPECT_EQ(editor->SrcList->item(i)->toolTip(),
              editor->SrcList->itemText(i) == "Games" ? "Unlocked for 12 more minutes" : "")
        << editor->SrcList->itemText(i);
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Games", "Main", "Toys"})) << "the titles as they are";
  // The installation, no longer on the line, is still named in its tip.
  EXPECT_FALSE(editor->StatusLine->isVisible());
  // The status line is hidden here, but its tooltip is still kept up to date, since the visible
  // line borrows it as the second line of its own tip.
  EXPECT_EQ(line->toolTip(), line->text() + "\n" + editor->StatusLine->toolTip());
  EXPECT_TRUE(editor->StatusLine->toolTip().startsWith("Windows directory: "));
}

// Too many to name in the line: it says how many and the first to be
// locked again, whole within its width; the whole list is its tooltip.
TEST_F(LockEditorTest, ManyGroupsUnlockedForAWhileFitTheirLine) {
  // The titles are long on purpose: six of them with their times are wider than the label, which
  // forces the short form.
  install({"Accessories long title", "Applications long title", "Games long title",
           "Main long title", "Toys long title", "Tools long title"});
  const int64_t now = std::time(nullptr);
  std::filesystem::create_directories(w.root.file("WINDOWS/PMWARDEN.BAK"));
  std::string kept = "[Wanted]\nSet=" + std::to_string(now) + "\nLocked=\n[Unlocked]\n";
  // Group g ends after g * 600 - 30 seconds: 570 for Group1, shown as 10 minutes, up to 3570 for
  // Group6, shown as 60. The first to run out is therefore Group1, the one whose time the short
  // text gives.
  for (int g = 1; g <= 6; ++g)
    kept += "Group" + std::to_string(g) + "=" + std::to_string(now + g * 600 - 30) + "\n";
  w.root.write("WINDOWS/PMWARDEN.BAK/WANTED.TXT", kept + "Seal=" + SealOf(Password().sealKey(), kept) + "\n");
  editor.reset();
  editor = std::make_unique<TDualListDlg>(EditorStateOf(w.state), w.services, EditorLinksTo(windows));
  editor->show();
  ASSERT_TRUE(test::WaitFor([&] { return editor->activations() > 0; }));
  auto* line = editor->Client->findChild<QLabel*>("UnlockedLabel");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(),
            "Unlocked for a while: 6 groups, the first for 10 more minutes (no pmwarden-ctl watch runs "
            "to lock them again)");
  // Measures the text in pixels in the label's own font, so the check holds for whatever font the
  // machine running the test has.
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
  // Tools is the sixth and last group, so finding it with its 60 minutes shows that the tip was
  // not cut short like the line.
  EXPECT_NE(line->toolTip().indexOf("Tools long title for 60 more minutes"), -1) << line->toolTip().toStdString();
}

// OK keeps the state it wrote for a running pmwarden-ctl watch, sealed
// with the password in force, as the companion's commands do.
TEST_F(LockEditorTest, OkKeepsTheStateItWroteForAWatch) {
  // Nothing is kept before OK: the PMWARDEN.BAK folder and the file in it come from the click
  // below.
  install({"Main", "Games"});
  select(editor->SrcList, {"Games"});
  editor->IncludeBtnClick();
  editor->CheckBox1->setChecked(true);
  editor->OKBtn->click();
  ASSERT_TRUE(w.root.exists("WINDOWS/PMWARDEN.BAK/WANTED.TXT"));
  std::optional<KeptState> kept;
  std::string why;
  const std::string key = Password().sealKey();  // no password is set here
  // The return value and the optional say different things: the read can succeed and still find no
  // kept state. Both are checked before the contents are used.
  ASSERT_TRUE(ReadKeptState(w.fs, w.root.file("WINDOWS/"), &kept, &why, &key)) << why;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->locked, (std::set<long>{2}));  // Games, Group2
  EXPECT_EQ(kept->restrictions[0], 1);           // NoRun, Disable RUN
  EXPECT_TRUE(kept->unlocks.empty());
}

TEST_F(LockEditorTest, EveryControlHasAnAccessibleName) {
  install({"Main"}, {"Games"});
  // findChildren() goes through all levels below the window, so a control added later inside a
  // group box is covered without a change here. Only buttons and lists are asked for a name; check
  // boxes and option buttons are buttons in Qt.
  for (QWidget* control : editor->findChildren<QWidget*>()) {
    if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QListWidget*>(control)) continue;
    if (control->objectName().startsWith("qt_")) continue;  // Qt's own parts
    EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
  }
  EXPECT_EQ(editor->SrcList->accessibleName(), "Groups to use");
  EXPECT_EQ(editor->DstList->accessibleDescription(),
            "These groups will become inactive when you select OK");
}

// Alt and a control's underlined letter does what the control names: a
// box toggles, an option button is selected, a list label takes the
// keyboard to its list, a menu opens, the Help button opens the help.
TEST_F(LockEditorTest, EachAccessKeyDoesWhatItsControlNames) {
  // EditLevel=4 starts with the fifth option selected. The keys below begin with the first option,
  // so each of them has to change the selection; starting at level 0, the first key would pass
  // without doing anything.
  install({"Main"}, {"Games"}, {"EditLevel=4"});
  w.test.app.setHelpFile(w.root.file("PMWARDEN/PMWARDEN.HLP"));
  w.root.write("PMWARDEN/PMWARDEN.HLP", "PMWARDEN HELP 1\n@topic 5 Editor\ne\n");
  const struct {
    Qt::Key key;
    QAbstractButton* box;
  } boxes[] = {
      {Qt::Key_R, editor->CheckBox1},    {Qt::Key_X, editor->CheckBox2},
      {Qt::Key_S, editor->CheckBox3},    {Qt::Key_M, editor->CheckBox4},
      {Qt::Key_W, editor->WriteProtect},
  };
  // A box may start checked or clear, so the test remembers its state and waits for the opposite
  // rather than for a fixed value. The access key must also bring the focus along.
  for (const auto& c : boxes) {
    SCOPED_TRACE(c.box->objectName().toStdString());
    const bool before = c.box->isChecked();
    QTest::keyClick(editor.get(), c.key, Qt::AltModifier);
    EXPECT_TRUE(test::WaitFor([&] { return c.box->isChecked() != before; })) << "the box did not toggle";
    EXPECT_EQ(QApplication::focusWidget(), c.box);
  }
  const struct {
    Qt::Key key;
    QRadioButton* option;
  } options[] = {
      {Qt::Key_N, editor->RadioButton1}, {Qt::Key_C, editor->RadioButton2},
      {Qt::Key_I, editor->RadioButton3}, {Qt::Key_T, editor->RadioButton4},
      {Qt::Key_O, editor->RadioButton5},
  };
  for (const auto& c : options) {
    SCOPED_TRACE(c.option->objectName().toStdString());
    QTest::keyClick(editor.get(), c.key, Qt::AltModifier);
    EXPECT_TRUE(test::WaitFor([&] { return c.option->isChecked(); })) << "not selected";
    EXPECT_EQ(QApplication::focusWidget(), c.option);
  }
  for (auto [key, list] : {std::pair{Qt::Key_U, editor->SrcList}, std::pair{Qt::Key_L, editor->DstList}}) {
    SCOPED_TRACE(list->objectName().toStdString());
    // The focus is moved away first, so that a list that happened to have it already cannot pass
    // without the key working.
    editor->OKBtn->setFocus();
    QTest::keyClick(editor.get(), key, Qt::AltModifier);
    EXPECT_TRUE(test::WaitFor([&] { return QApplication::focusWidget() == list; }));
  }
  const struct {
    Qt::Key key;
    const char* menu;
  } menus[] = {{Qt::Key_F, "File1"}, {Qt::Key_P, "Password1"}, {Qt::Key_H, "Help1"}};
  for (const auto& c : menus) {
    SCOPED_TRACE(c.menu);
    // Menus are looked up below the menu bar by object name. The open menu is then sent Escape
    // itself, since an open popup is what takes the keys.
    auto* menu = editor->MainMenu1->findChild<QMenu*>(c.menu);
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(editor.get(), c.key, Qt::AltModifier);
    EXPECT_TRUE(test::WaitFor([&] { return menu->isVisible(); })) << "the menu did not open";
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(test::WaitFor([&] { return !menu->isVisible(); }));
    // Escape leaves the menu bar still taking the keys; Escape once more
    // gives them back to the window.
    QTest::keyClick(editor->MainMenu1, Qt::Key_Escape);
  }
  // Alt+H above opened the Help menu only. An empty list here makes sure that the one topic
  // counted next comes from Alt+E, the Help button's key.
  EXPECT_TRUE(w.test.help.topics.empty());
  QTest::keyClick(editor.get(), Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(test::WaitFor([&] { return w.test.help.topics.size() == 1; })) << "no help opened";
  // The expectation above does not end the test when it fails, so the list may still be empty and
  // must not be indexed unasked.
  if (!w.test.help.topics.empty()) {
    EXPECT_EQ(w.test.help.topics[0].context, 5);
  }
  EXPECT_TRUE(w.test.messages.shown.empty());
}

// An item's underlined letter, its menu open, chooses it.
TEST_F(LockEditorTest, AMenuItemsAccessKeyChoosesIt) {
  install({"Main"});
  // The editor was built in install(), before these two windows existed. Its links must therefore
  // look into `windows` when a menu item is chosen, not when the editor is created.
  windows.AboutBox = std::make_unique<TAboutBox>(w.services);
  windows.PasswordChange = std::make_unique<TPasswordChange>(PasswordRecordOf(w.state), w.services);
  const struct {
    Qt::Key menuKey;
    const char* menu;
    Qt::Key itemKey;
    forms::Form* shown;
  } cases[] = {
      {Qt::Key_P, "Password1", Qt::Key_P, windows.PasswordChange.get()},
      {Qt::Key_H, "Help1", Qt::Key_A, windows.AboutBox.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown->objectName().toStdString());
    bool shown = false;
    // Has to be set up before the keys are pressed. The callback notes that the form appeared and
    // gives it a result at once, which ends its showing; otherwise it would stay open waiting for
    // a user.
    test::WhenShown(*c.shown, [&] {
      shown = true;
      c.shown->setModalResult(ModalResult::Cancel);
    });
    // In the second round a form has just closed, and the editor may not be the active window
    // again yet. Keys sent too early would not open the menu.
    ASSERT_TRUE(test::WaitFor([&] { return editor->isActiveWindow(); }));
    QTest::keyClick(editor.get(), c.menuKey, Qt::AltModifier);
    auto* menu = editor->MainMenu1->findChild<QMenu*>(c.menu);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return menu->isVisible(); }));
    // The item's letter is sent without Alt and to the menu: once open, a menu takes its items'
    // letters directly.
    QTest::keyClick(menu, c.itemKey);
    EXPECT_TRUE(test::WaitFor([&] { return shown; }));
    EXPECT_TRUE(test::WaitFor([&] { return !c.shown->isVisible(); }));
  }
}

// A screen reader reads the texts as shown, without the "&" that marks
// an access key.
TEST_F(LockEditorTest, AccessKeysLeaveTheNamesAScreenReaderReads) {
  install({"Main"}, {"Games"});
  // The lists draw no caption of their own, so they are expected to carry the text of the label
  // above them. "Save Settings" and the other captions keep their capitals; only the "&" is gone.
  const std::pair<QWidget*, const char*> controls[] = {
      {editor->SrcLabel, "Groups to use"},
      {editor->DstLabel, "Groups to lock"},
      {editor->SrcList, "Groups to use"},
      {editor->DstList, "Groups to lock"},
      {editor->CheckBox1, "Disable RUN"},
      {editor->CheckBox2, "Disable EXIT"},
      {editor->CheckBox3, "Disable SAVE SETTINGS"},
      {editor->CheckBox4, "Disable FILE MENU"},
      {editor->RadioButton1, "No Restrictions"},
      {editor->RadioButton2, "Can't add or delete Program Groups"},
      {editor->RadioButton3, "No new, move, copy or delete of Program Items"},
      {editor->RadioButton4, "Can only change title and hot-key Properties"},
      {editor->RadioButton5, "Full Restrictions"},
      {editor->WriteProtect, "Write Protect PROGMAN.INI"},
      {editor->BitBtn1, "Help"},
  };
  for (auto [control, name] : controls) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(read, nullptr) << name;
    EXPECT_EQ(read->text(QAccessible::Name), name);
  }
  // The menu bar's titles and each menu's items, in order.
  std::vector<std::string> titles, items;
  // The local `titles` hides the fixture's function of that name for the rest of this test.
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(editor->MainMenu1);
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < bar->childCount(); ++i) titles.push_back(bar->child(i)->text(QAccessible::Name).toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Password", "Help"}));
  for (const char* name : {"File1", "Password1", "Help1"}) {
    QAccessibleInterface* read =
        QAccessible::queryAccessibleInterface(editor->MainMenu1->findChild<QMenu*>(name));
    ASSERT_NE(read, nullptr) << name;
    // Entries without a name are skipped, so a line in a menu that has no text does not disturb
    // the comparison.
    for (int i = 0; i < read->childCount(); ++i)
      if (QString item = read->child(i)->text(QAccessible::Name); !item.isEmpty())
        items.push_back(item.toStdString());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Preview Changes...", "Change Password", "Help Contents", "About"}));
}

// Tab reaches the option buttons at the one selected, as one stop; the
// arrow keys then move the selection, and Tab comes back to it.
TEST_F(LockEditorTest, TabIntoTheOptionButtonsLandsOnTheSelectedOne) {
  // The options count from 0: EditLevel=3 selects the fourth one, RadioButton4.
  install({"Main"}, {}, {"EditLevel=3"});
  ASSERT_TRUE(editor->RadioButton4->isChecked());
  // CheckBox4 is the stop just before the options, so one Tab from here shows which option the
  // group is entered at.
  editor->CheckBox4->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "RadioButton4");
  // If each option were a stop of its own, this Tab would land on RadioButton5 instead of leaving
  // the group.
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "WriteProtect") << "the options are one stop";
  press(Qt::Key_Backtab);
  EXPECT_EQ(focused(), "RadioButton4");
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), "RadioButton5");
  EXPECT_TRUE(editor->RadioButton5->isChecked()) << "the arrow moves the selection";
  press(Qt::Key_Backtab);
  EXPECT_EQ(focused(), "CheckBox4");
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "RadioButton5");
  // PROGMAN.INI read again: its option is the stop.
  w.progmanIni({"[Settings]", "SaveSettings=0", "", "[Groups]", "Group1=C:\\WINDOWS\\G1.GRP", "",
                "[Restrictions]", "EditLevel=1"});
  // The file now says EditLevel=1, which is RadioButton2. Reloading changes the selection from
  // code and not by a click or a key, and the Tab stop has to follow that as well.
  editor->ReloadInstallation();
  ASSERT_TRUE(editor->RadioButton2->isChecked());
  editor->CheckBox4->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "RadioButton2");
}

TEST_F(LockEditorTest, MoveButtonsFollowTheListsAtCreationAndAfterMovingAllBack) {
  install({"Main", "Games"});
  EXPECT_TRUE(movesEnabled(true, false, false)) << "nothing locked";
  // Starts the second installation from an empty state, so that nothing of the first one carries
  // over into what is loaded next.
  w.state = ProgramState{};
  install({}, {"Main", "Games"});
  EXPECT_TRUE(movesEnabled(false, true, true)) << "everything locked";

  // The groups come back in title order, Games before Main, and with nothing left to move back
  // both "<" and "<<" go grey.
  editor->ExAllBtn->click();
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Games", "Main"}));
  EXPECT_TRUE(titles(editor->DstList).empty());
  EXPECT_TRUE(movesEnabled(true, false, false));
}

// "<<" ends in "Groups to lock", now empty: it takes the focus, and a
// selection in "Groups to use" stays as it was, nothing added to it.
TEST_F(LockEditorTest, MovingAllBackLeavesTheSelectionInGroupsToUseAsItWas) {
  install({"Alpha", "Echo"}, {"Main", "Games"});
  // Echo is row 1 and stays there, because Games and Main are sorted in behind it. The selection
  // can therefore be compared by row number after the move.
  select(editor->SrcList, {"Echo"});
  editor->ExAllBtn->click();
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Alpha", "Echo", "Games", "Main"}));
  EXPECT_EQ(selection(editor->SrcList), std::vector<int>{1});
  EXPECT_EQ(QApplication::focusWidget(), editor->DstList);
}

TEST_F(LockEditorTest, SelectedGroupsMoveTogetherAndTheSelectionFallsInPlace) {
  install({"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
  // Rows 1, 2 and 4 are chosen. The first of them stood at row 1, and after the move row 1 is
  // Delta, so Delta is expected to be selected.
  select(editor->SrcList, {"Bravo", "Charlie", "Echo"});
  editor->IncludeBtn->click();
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Alpha", "Delta"}));
  EXPECT_EQ(titles(editor->DstList), (Titles{"Bravo", "Charlie", "Echo"}));
  EXPECT_EQ(selection(editor->SrcList), std::vector<int>{1})
      << "the item that now stands where the first moved one stood";
  EXPECT_EQ(QApplication::focusWidget(), editor->SrcList);
  EXPECT_TRUE(movesEnabled(true, true, true));

  // The list got shorter than that place: the last item is selected.
  select(editor->SrcList, {"Delta"});
  // Delta stood at row 1, but only Alpha is left. Row 1 no longer exists, so the selection falls
  // back to row 0.
  editor->IncludeBtn->click();
  EXPECT_EQ(titles(editor->SrcList), Titles{"Alpha"});
  EXPECT_EQ(selection(editor->SrcList), std::vector<int>{0});

  // "<" moves back; with nothing selected it only selects the first item.
  editor->DstList->clearSelection();
  // The right list holds Bravo, Charlie, Delta and Echo. With no selection the click moves none of
  // them, hence still four, and only marks Bravo; the next click then moves it.
  editor->ExcludeBtn->click();
  EXPECT_EQ(titles(editor->DstList).size(), 4u);
  EXPECT_EQ(selection(editor->DstList), std::vector<int>{0});
  editor->ExcludeBtn->click();
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Alpha", "Bravo"}));
}

// A selection that stood past the end of what is left falls on the last
// item of the list, however long it still is.
TEST_F(LockEditorTest, ASelectionPastTheEndFallsOnTheLastItem) {
  install({"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
  // The first selected row is 3, while the three titles left have rows 0 to 2, so the selection is
  // expected at 2.
  select(editor->SrcList, {"Delta", "Echo"});
  editor->IncludeBtn->click();
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Alpha", "Bravo", "Charlie"}));
  EXPECT_EQ(selection(editor->SrcList), std::vector<int>{2});
}

// A double-click as the platform delivers it: a click, then the second
// press as a double-click.
void DoubleClick(QListWidget* list, int row) {
  // visualItemRect() gives viewport coordinates, which is why both events go to the viewport and
  // not to the list itself.
  QPoint at = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(LockEditorTest, DoubleClickMovesTheGroupToTheOtherList) {
  install({"Main", "Games"});
  // Lets the list lay out its rows before DoubleClick() asks where one of them is; a row not yet
  // laid out has no useful middle to click on.
  QApplication::processEvents();
  // Row 1 is Main although it was installed first, because the list is sorted: Games, Main.
  DoubleClick(editor->SrcList, 1);
  EXPECT_EQ(titles(editor->DstList), Titles{"Main"});
  EXPECT_EQ(titles(editor->SrcList), Titles{"Games"});
  QApplication::processEvents();
  DoubleClick(editor->DstList, 0);
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Games", "Main"}));
  EXPECT_TRUE(titles(editor->DstList).empty());
}

TEST_F(LockEditorTest, LockingTheProgramsOwnGroupAsksFirst) {
  install({"pmwarden", "Zeta", "Main"});
  // No comes first because it leaves the lists as they were, so that the same selection can be
  // made again for Yes. The other way round, the groups would already have moved.
  for (ModalResult answer : {ModalResult::No, ModalResult::Yes}) {
    // The lists sort without regard to case: Main, pmwarden, Zeta. Of the two chosen, pmwarden
    // stands first, whatever the order of the names in this call.
    select(editor->SrcList, {"Zeta", "pmwarden"});
    w.test.messages.shown.clear();
    // The box is answered from this queued value while the click is still running, so it has to be
    // set beforehand.
    w.test.messages.setNextAnswer(answer);
    editor->IncludeBtn->click();
    ASSERT_EQ(w.test.messages.texts(),
              std::vector<std::string>{"Do you really want to make PMWarden unavailable?"});
    EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(w.test.messages.shown[0].buttons, kButtonYes | kButtonNo);
    if (answer == ModalResult::No) {
      EXPECT_TRUE(titles(editor->DstList).empty()) << "No moves none of the selected groups";
      EXPECT_EQ(titles(editor->SrcList).size(), 3u);
    } else {
      EXPECT_EQ(titles(editor->DstList), (Titles{"pmwarden", "Zeta"}));
    }
  }
  // Only the first selected group is looked at.
  editor->ExAllBtn->click();
  w.test.messages.shown.clear();
  // Main sorts before pmwarden and is the first selected row, so no question is asked even though
  // pmwarden moves along with it.
  select(editor->SrcList, {"Main", "pmwarden"});
  editor->IncludeBtn->click();
  EXPECT_TRUE(w.test.messages.shown.empty());
  EXPECT_EQ(titles(editor->DstList), (Titles{"Main", "pmwarden"}));
}

TEST_F(LockEditorTest, GroupsWithTheSameTitleKeepTheirOwnEntriesThroughMoves) {
  install({"Games", "Games", "Main"});
  // The number stored with a row is an index into GroupEntries, where an entry is the group's
  // number and path without the word "Group". It is what tells two rows with equal titles apart.
  auto entryOf = [&](forms::ListBox* list, int i) {
    return editor->Groups().GroupEntries[list->itemObject(i)];
  };
  EXPECT_EQ(entryOf(editor->SrcList, 0), "1=C:\\WINDOWS\\G1.GRP");
  EXPECT_EQ(entryOf(editor->SrcList, 1), "2=C:\\WINDOWS\\G2.GRP");
  editor->SrcList->clearSelection();
  // Chosen by row, since select() goes by title and would take both Games rows.
  editor->SrcList->setSelected(1, true);
  editor->IncludeBtn->click();
  ASSERT_EQ(titles(editor->DstList), Titles{"Games"});
  EXPECT_EQ(entryOf(editor->DstList, 0), "2=C:\\WINDOWS\\G2.GRP");
  EXPECT_EQ(entryOf(editor->SrcList, 0), "1=C:\\WINDOWS\\G1.GRP");
  // The second Games goes back behind the first, so rows 0 and 1 have the same entries as at the
  // start.
  editor->ExAllBtn->click();
  EXPECT_EQ(entryOf(editor->SrcList, 0), "1=C:\\WINDOWS\\G1.GRP");
  EXPECT_EQ(entryOf(editor->SrcList, 1), "2=C:\\WINDOWS\\G2.GRP");
  GroupItems use = editor->ItemsOf(editor->SrcList);
  ASSERT_EQ(use.size(), 3u);
  EXPECT_NE(use[0].entry, use[1].entry);
}

TEST_F(LockEditorTest, TitlesInWindows1252ShowAsTheirCharacters) {
  // Byte E9 is "é" and byte 80 is "€" in Windows-1252. The second one matters most: in Latin-1 it
  // would be a control character, so a conversion with the wrong table shows up here. itemText()
  // must still return the original bytes.
  install({"Caf\xE9 \x80 Spiele"});
  EXPECT_EQ(editor->SrcList->item(0)->text(), QString::fromUtf8("Café € Spiele"));
  EXPECT_EQ(editor->SrcList->itemText(0), "Caf\xE9 \x80 Spiele");
}

TEST_F(LockEditorTest, BoxesShowTheRestrictionsAsFound) {
  struct Case {
    std::vector<std::string> restrictions;
    bool run, close, save, fileMenu;
    int option;  // -1 for none
  };
  // Only the value 1 ticks a box: NoRun=2 leaves it clear. An EditLevel outside 0 to 4, such as 7,
  // selects none of the options, which is what -1 stands for.
  const Case cases[] = {
      {{"NoRun=1", "NoClose=0", "NoSaveSettings=1", "NoFileMenu=0", "EditLevel=3"},
       true, false, true, false, 3},
      {{"NoRun=2", "NoClose=1", "NoSaveSettings=0", "NoFileMenu=1", "EditLevel=7"},
       false, true, false, true, -1},
      {{"NoRun=0", "NoClose=0", "NoSaveSettings=0", "NoFileMenu=0", "EditLevel=0"},
       false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restrictions.back());
    w.state = ProgramState{};
    install({"Main"}, {}, c.restrictions);
    EXPECT_EQ(editor->CheckBox1->isChecked(), c.run);
    EXPECT_EQ(editor->CheckBox2->isChecked(), c.close);
    EXPECT_EQ(editor->CheckBox3->isChecked(), c.save);
    EXPECT_EQ(editor->CheckBox4->isChecked(), c.fileMenu);
    QRadioButton* options[] = {editor->RadioButton1, editor->RadioButton2, editor->RadioButton3,
                               editor->RadioButton4, editor->RadioButton5};
    // Checks all five options and not just the expected one, so a second option left selected
    // fails too.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(options[i]->isChecked(), i == c.option) << i;
    EXPECT_FALSE(editor->WriteProtect->isChecked());
  }
}

// Each option button writes its own EditLevel.
TEST_F(LockEditorTest, EachOptionButtonWritesItsEditLevel) {
  install({"Main"});
  QRadioButton* options[] = {editor->RadioButton1, editor->RadioButton2, editor->RadioButton3,
                             editor->RadioButton4, editor->RadioButton5};
  // The same editor is used for all five rounds. OK's own write must therefore not be taken for a
  // change by another program, or the second round would write nothing. The line end in the search
  // keeps a longer number from matching.
  for (int level = 0; level < 5; ++level) {
    options[level]->click();
    editor->OKBtn->click();
    EXPECT_NE(test::ReadHostFile(w.progmanIniPath()).find("EditLevel=" + std::to_string(level) + "\r\n"),
              std::string::npos)
        << level;
  }
}

TEST_F(LockEditorTest, ReadOnlyProgmanIniTicksWriteProtect) {
  w.progmanIni({"[Groups]", "[Restrictions]"});
  // The mode is set before install(), which writes PROGMAN.INI again; the test counts on the file
  // staying read-only through that. isChecked() is also true of a box that is only partly checked.
  test::SetHostMode(w.progmanIniPath(), 0444);
  install({"Main"});
  EXPECT_TRUE(editor->WriteProtect->isChecked());
}

TEST_F(LockEditorTest, KeysCloseItAndOnlyOkWrites) {
  install({"Main"}, {"Games"});
  std::string before = test::ReadHostFile(w.progmanIniPath());
  // Hidden first because RunModal() shows the window itself and returns the result it was closed
  // with.
  editor->hide();
  EXPECT_EQ(RunModal(*editor, [&] { QTest::keyClick(editor.get(), Qt::Key_Escape); }),
            ModalResult::Cancel);
  EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), before);
  EXPECT_EQ(RunModal(*editor, [&] { QTest::keyClick(editor->OKBtn, Qt::Key_Return); }),
            ModalResult::OK);
  // The [Restrictions] section was empty and stands last, so the five values are added at the very
  // end, in this order. Everything before them has to stay byte for byte the same, the locked
  // Games line included.
  EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), before + "NoRun=0\r\nNoClose=0\r\n"
            "NoSaveSettings=0\r\nNoFileMenu=0\r\nEditLevel=0\r\n");
}

TEST_F(LockEditorTest, MenuReachesHelpTheAboutBoxAndThePasswordChange) {
  w.root.write("PMWARDEN/PMWARDEN.HLP",
               "PMWARDEN HELP 1\n@topic 1 Contents\nc\n@topic 5 Editor\ne\n");
  install({"Main"});
  w.test.app.setHelpFile(w.root.file("PMWARDEN/PMWARDEN.HLP"));
  windows.AboutBox = std::make_unique<TAboutBox>(w.services);
  windows.PasswordChange = std::make_unique<TPasswordChange>(PasswordRecordOf(w.state), w.services);

  // The menu item asks for the contents, topic 1, while the button asks for the editor's own help
  // context, topic 5. Both topics are in the small help file written above.
  editor->Help2->trigger();
  editor->BitBtn1->click();
  ASSERT_EQ(w.test.help.topics.size(), 2u);
  EXPECT_EQ(w.test.help.topics[0].context, 1);
  EXPECT_EQ(w.test.help.topics[1].context, 5);

  bool aboutShown = false;
  // trigger() does not return while the box is open, so the code that closes it is queued first
  // and runs inside the box's event loop. The local flag is still alive then, because this
  // function is waiting in trigger().
  QTimer::singleShot(0, [&] {
    aboutShown = test::WaitFor([&] { return windows.AboutBox->isVisible(); });
    windows.AboutBox->OKButton->click();
  });
  editor->About1->trigger();
  EXPECT_TRUE(aboutShown);
  EXPECT_EQ(windows.AboutBox->modalResult(), ModalResult::OK);
  EXPECT_EQ(windows.AboutBox->ProductName->text(), "PMWarden");
  EXPECT_EQ(windows.AboutBox->Version->text(), "Version 2.3");

  bool changeShown = false;
  QTimer::singleShot(0, [&] {
    changeShown = test::WaitFor([&] { return windows.PasswordChange->isVisible(); });
    windows.PasswordChange->CancelBtn->click();
  });
  editor->ChangePassword1->trigger();
  EXPECT_TRUE(changeShown);
  EXPECT_EQ(windows.PasswordChange->modalResult(), ModalResult::Cancel);
}

// File > Preview Changes... shows what OK would write, and writes nothing.
TEST_F(LockEditorTest, PreviewShowsTheChangesOfOkWithoutWritingThem) {
  // The preview has to reflect the boxes as they stand in the window, so one is ticked below
  // without pressing OK.
  install({"Main"}, {"Games"});
  const std::string before = test::ReadHostFile(w.progmanIniPath());
  editor->CheckBox1->setChecked(true);
  std::string shown;
  QTimer::singleShot(0, [&] {
    TPreviewWindow* preview = nullptr;
    test::WaitFor([&] {
      // The preview is created by the editor and the test has no pointer to it, so it is searched
      // for among the open top-level windows by name, until it is visible.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "PreviewWindow" && top->isVisible())
          preview = dynamic_cast<TPreviewWindow*>(top);
      return preview != nullptr;
    });
    // With no window found, `shown` stays empty and the searches after trigger() fail with that
    // text.
    if (!preview) return;
    shown = preview->Changes->toPlainText().toStdString();
    EXPECT_TRUE(preview->Changes->isReadOnly());
    preview->CloseBtn->click();
  });
  editor->PreviewChanges1->trigger();
  // The plus sign marks a line that OK would add. The unchanged write protection is still
  // mentioned, so the reader is not left to wonder about it.
  EXPECT_NE(shown.find("+NoRun=1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Write protection of PROGMAN.INI: stays off."), std::string::npos) << shown;
  EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), before);
}

// Another program (pmwarden-ctl, Program Manager) changed PROGMAN.INI
// while the editor was open: OK says so and writes nothing; Yes loads the
// file again and the window shows it as it now is, No leaves it to the
// user; a second OK after the reload writes on top of the other change.
TEST_F(LockEditorTest, OkNeverWritesOverAChangeMadeSinceTheFileWasRead) {
  // `change` runs behind the open editor's back, after it has read the file. The last two members
  // say what the window must show once the user agrees to load the file again.
  struct Case {
    const char* name;
    std::function<void(test::WindowsInstallation&)> change;
    Titles lockedAfterReload;
    bool protectedAfterReload;
  } cases[] = {
      {"a group locked",
       [](test::WindowsInstallation& w) {
         // The seven characters of "Group2=" are replaced by the same text behind the marker,
         // which is how a locked group stands in the file. Games is Group2, so it must appear in
         // the right list after the reload.
         std::string text = test::ReadHostFile(w.progmanIniPath());
         text.replace(text.find("Group2="), 7, ";[PMWarden]Group2=");
         test::WriteHostFile(w.progmanIniPath(), text);
       },
       {"Games"}, false},
      {"the protection turned on",
       [](test::WindowsInstallation& w) { ProtectProgmanIni(w.root.file("WINDOWS/"), w.fs); },
       {}, true},
  };
  // Turning on the protection needs a PROGMAN.EXE to work on, so it is in place before the first
  // round.
  w.root.write("WINDOWS/PROGMAN.EXE", fixtures::MakeProgmanExe());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.test.messages.shown.clear();
    install({"Main", "Games"});
    // A choice not yet saved: it must survive a No and be dropped by a Yes.
    editor->CheckBox1->setChecked(true);
    c.change(w);
    // Text and mode are taken after the other program's change, since that is the state that
    // neither answer may alter.
    const std::string theirs = test::ReadHostFile(w.progmanIniPath());
    const unsigned theirMode = test::HostMode(w.progmanIniPath());

    w.test.messages.setNextAnswer(ModalResult::No);
    editor->OKBtn->click();
    ASSERT_EQ(w.test.messages.shown.size(), 1u);
    EXPECT_EQ(w.test.messages.shown[0].text,
              "PROGMAN.INI has been changed by another program since PMWarden read it, and "
              "nothing has been written.\r\rLoad it again? The lists and boxes will then show "
              "the file as it now is, and your changes in this window are dropped.");
    EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(w.test.messages.shown[0].buttons, kButtonYes | kButtonNo);
    EXPECT_EQ(editor->modalResult(), ModalResult::None);  // the editor stays open
    EXPECT_TRUE(editor->CheckBox1->isChecked());          // with the user's choices
    EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), theirs);

    w.test.messages.setNextAnswer(ModalResult::Yes);
    // The No left the editor knowing only the old file, so OK asks a second time and the count
    // goes to 2.
    editor->OKBtn->click();
    EXPECT_EQ(w.test.messages.shown.size(), 2u);
    EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), theirs);
    EXPECT_EQ(test::HostMode(w.progmanIniPath()), theirMode);
    EXPECT_EQ(titles(editor->DstList), c.lockedAfterReload);
    EXPECT_FALSE(editor->CheckBox1->isChecked());
    EXPECT_EQ(editor->WriteProtect->isChecked(), c.protectedAfterReload);

    // A different box from before, so that NoClose=1 in the file can only come from this last
    // save. The count staying at 2 shows that after a reload OK no longer asks.
    editor->CheckBox2->setChecked(true);
    editor->OKBtn->click();
    EXPECT_EQ(w.test.messages.shown.size(), 2u);
    const std::string ours = test::ReadHostFile(w.progmanIniPath());
    EXPECT_NE(ours.find("NoClose=1"), std::string::npos) << ours;
    if (!c.lockedAfterReload.empty()) {
      EXPECT_NE(ours.find(";[PMWarden]Group2="), std::string::npos) << ours;
    }
    // A protected file has no write bit for anyone. Otherwise exactly the owner's bit is expected,
    // so a save must not hand write access to the group or to others.
    EXPECT_EQ(test::HostMode(w.progmanIniPath()) & 0222, c.protectedAfterReload ? 0u : 0200u);
    // The editor goes before the protection is taken off, so that the next round begins with a
    // writable file and no window open on it.
    editor.reset();
    UnprotectProgmanIni(w.root.file("WINDOWS/"), w.fs);
  }
}

// A file a save would damage, or one that is not Program Manager's, is
// refused at OK in pmwarden-ctl's words, in a box that names the line:
// nothing is written and the editor stays open with the user's choices.
TEST_F(LockEditorTest, OkRefusesAFileASaveWouldDamage) {
  struct Case {
    const char* name;
    std::vector<std::string> restrictions;  // the file's last lines, from line 9
    std::string why;
  } cases[] = {
      {"a line of 303 characters", {"; " + std::string(301, 'L'), "NoRun=0"},
       " cannot be written whole (line 9 is longer than 255 characters: a save would cut it "
       "there); nothing written."},
      {"a Ctrl-Z with lines after it", {"NoRun=0\x1a", "NoClose=1"},
       " cannot be written whole (line 9 holds a Ctrl-Z, where reading the file ends: a save "
       "would drop everything after it); nothing written."},
      {"a NUL byte", {std::string("NoRun=0\0", 8)},
       " does not look like Program Manager's PROGMAN.INI (line 9 holds a NUL byte: this is no "
       "text file of Program Manager's); nothing written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.state = ProgramState{};
    w.test.messages.shown.clear();
    install({"Main"}, {"Games"}, c.restrictions);
    const std::string before = test::ReadHostFile(w.progmanIniPath());
    editor->CheckBox2->setChecked(true);
    // Together with the ticked box this gives OK both a group and a restriction to write, so an
    // unchanged file afterwards really means that the save was refused.
    editor->ExAllBtn->click();
    editor->OKBtn->click();
    ASSERT_EQ(w.test.messages.shown.size(), 1u);
    EXPECT_EQ(w.test.messages.shown[0].text,
              w.root.file("WINDOWS/PROGMAN.INI") + c.why +
                  " pmwarden-ctl backups lists the copies kept in PMWARDEN.BAK, and restore puts "
                  "one back in its place.");
    EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(w.test.messages.shown[0].buttons, kButtonOK);
    EXPECT_EQ(editor->modalResult(), ModalResult::None);
    EXPECT_TRUE(editor->CheckBox2->isChecked());
    EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), before);
    // The refusal has to come before the backup is made. The folder is shared by all rounds, so
    // one made in an earlier round would be noticed here too.
    EXPECT_FALSE(w.root.exists("WINDOWS/PMWARDEN.BAK")) << "no backup of a save not made";
  }
}

// While another program holds the installation's lock, OK waits for it a
// bounded time, then says so and writes nothing.
TEST_F(LockEditorTest, OkWhileAnotherProgramWritesSaysSoAndWritesNothing) {
  install({"Main"}, {"Games"});
  // With no waiting time OK gives up at once, which keeps the test short. Set after the editor was
  // built, it still counts, because the editor works on this same state.
  w.state.LockWaitMilliseconds = 0;
  const std::string before = test::ReadHostFile(w.progmanIniPath());
  std::string err;
  // The test takes the lock itself, in the place of the other program. The zero is its own waiting
  // time: nobody else holds the lock, so it must succeed straight away.
  std::unique_ptr<FileLock> held = w.fs.lockExclusive(w.root.file("WINDOWS/PMWARDEN.LCK"), 0, &err);
  ASSERT_TRUE(held) << err;
  editor->CheckBox1->setChecked(true);
  editor->OKBtn->click();
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  EXPECT_TRUE(w.test.messages.shown[0].text.starts_with("PROGMAN.INI is being changed by another program"))
      << w.test.messages.shown[0].text;
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(editor->modalResult(), ModalResult::None);
  EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), before);
  // Destroying the lock object releases the file. The same window can then save with the choice
  // still ticked, so the failed attempt left nothing behind that needs a reload.
  held.reset();
  editor->OKBtn->click();
  EXPECT_NE(test::ReadHostFile(w.progmanIniPath()).find("NoRun=1"), std::string::npos);
}

// A protection that cannot be set is told in the box of old, an error
// with Cancel, before anything is written: PROGMAN.INI stays as it was,
// writable, and the editor stays open.
TEST_F(LockEditorTest, AProtectionThatCannotBeSetIsToldInItsBox) {
  install({"Main"}, {"Games"});  // no PROGMAN.EXE in this installation
  const std::string before = test::ReadHostFile(w.progmanIniPath());
  editor->CheckBox1->setChecked(true);
  editor->WriteProtect->setChecked(true);
  editor->OKBtn->click();
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  EXPECT_EQ(w.test.messages.shown[0].text, "Unable to read PROGMAN.EXE");
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(w.test.messages.shown[0].buttons, kButtonCancel);
  EXPECT_EQ(test::ReadHostFile(w.progmanIniPath()), before);
  // The owner's write bit is still there, so the read-only half was not set before the failure
  // with PROGMAN.EXE was found.
  EXPECT_NE(test::HostMode(w.progmanIniPath()) & 0200, 0u);
  EXPECT_EQ(editor->modalResult(), ModalResult::None);
}

// A help file that is not there is told in an error box, and the window
// goes on.
TEST_F(LockEditorTest, AMissingHelpFileIsToldInAnErrorBox) {
  install({"Main"});
  // Set after the window opened, which is early enough since the file is looked for only when help
  // is asked for. The name of the file must be in the message, so that the user knows what is
  // missing.
  w.test.app.setHelpFile(w.root.file("PMWARDEN/MISSING.HLP"));
  editor->Help2->trigger();
  ASSERT_EQ(w.test.messages.shown.size(), 1u);
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
  EXPECT_TRUE(w.test.messages.shown[0].text.starts_with("Cannot open the help file.\r\r"))
      << w.test.messages.shown[0].text;
  EXPECT_NE(w.test.messages.shown[0].text.find("MISSING.HLP"), std::string::npos);
  EXPECT_TRUE(w.test.help.topics.empty());
}

}  // namespace
}  // namespace pmw

namespace pmw {
namespace {

// Follows one OK into both places that record it, the log file beside the backups and the system
// log. It changes a group, a restriction and the protection at once, so each part of the record
// has something to show.
TEST_F(LockEditorTest, OkIsRecordedAsTheWindowsProgramsChange) {
  w.root.write("WINDOWS/PROGMAN.EXE", fixtures::MakeProgmanExe());
  install({"Main", "Games"}, {}, {"NoRun=0", "EditLevel=1"});
  select(editor->SrcList, {"Games"});
  editor->IncludeBtn->click();
  editor->CheckBox1->setChecked(true);
  editor->WriteProtect->setChecked(true);
  editor->OKBtn->click();
  const std::string record = w.root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG");
  // One line feed means one record: a save that changes three things is still a single entry. It
  // is cut off before parsing, as the parser is given the record alone.
  ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
  ChangeRecordEntry e;
  ASSERT_TRUE(ParseChangeRecordJson(record.substr(0, record.size() - 1), &e)) << record;
  EXPECT_EQ(e.program, "pmwarden");
  EXPECT_EQ(e.command, "OK");
  EXPECT_EQ(e.uid, static_cast<int64_t>(::getuid()));
  EXPECT_EQ(e.locked, Titles{"Games"});
  EXPECT_EQ(e.unlocked, Titles{});
  // The first number is NoRun and the last EditLevel. The three restrictions missing from the file
  // count as 0, and only NoRun differs afterwards, which is why the log line names NoRun alone.
  EXPECT_EQ(e.restrictionsBefore, (std::array<int, kRestrictionCount>{0, 0, 0, 0, 1}));
  EXPECT_EQ(e.restrictionsAfter, (std::array<int, kRestrictionCount>{1, 0, 0, 0, 1}));
  EXPECT_EQ(e.protectionBefore, Protection::Off);
  EXPECT_EQ(e.protectionAfter, Protection::On);
  EXPECT_EQ(e.outcome, "written");
  ASSERT_EQ(w.test.log.lines.size(), 1u);
  EXPECT_EQ(w.test.log.lines[0].kind, SystemLogKind::Change);
  // rfind() with position 0 can only match at the very start, so this asks whether the line begins
  // with that text. The user's name follows and is left out, as it depends on the machine.
  EXPECT_EQ(w.test.log.lines[0].text.rfind("change: pmwarden OK by ", 0), 0u) << w.test.log.lines[0].text;
  EXPECT_NE(w.test.log.lines[0].text.find("locked \"Games\"; NoRun 0 -> 1; protection off -> on; written"),
            std::string::npos)
      << w.test.log.lines[0].text;
}

}  // namespace
}  // namespace pmw

// The lock editor made larger: its lists take the growth, what stands
// below them keeps to its corners, and its smallest size is the one of old.
namespace pmw {
namespace {

// The rows of `list` shown whole in it, without scrolling.
int rowsShownWhole(const forms::ListBox* list) {
  // Both rectangles are in viewport coordinates, so a row scrolled away lies outside, and one cut
  // by the upper or lower edge is not contained and does not count.
  int shown = 0;
  for (int i = 0; i < list->count(); ++i)
    if (list->viewport()->rect().contains(list->visualItemRect(list->item(i)))) ++shown;
  return shown;
}

// The tooltip a resting mouse over row `row` of `list` brings up ("" for none).
QString tooltipOverRow(forms::ListBox* list, int row) {
  // Clears a tip left over from an earlier call, which could otherwise be taken for the answer.
  QToolTip::hideText();
  const QPoint at = list->visualItemRect(list->item(row)).center();
  // The event carries the point twice, for the viewport and for the screen. sendEvent() handles it
  // before returning, so the tip can be read on the next line without the usual delay of a resting
  // mouse.
  QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(LockEditorTest, ItsListsGrowWithTheWindowFromTheSmallestSizeOfOld) {
  Titles forty;
  // Starting at 101 gives every title three digits, so that sorting by text is also sorting by
  // number.
  for (int n = 1; n <= 40; ++n) forty.push_back("Group of tools " + std::to_string(100 + n));
  install(forty, {"Locked one"});
  const QSize smallest = editor->size();
  EXPECT_EQ(smallest, QSize(632, 412)) << "the size of old: the menu bar and 394 below it";
  EXPECT_EQ(editor->Client->size(), QSize(632, 394));
  EXPECT_EQ(editor->minimumSize(), smallest);
  EXPECT_LT(rowsShownWhole(editor->SrcList), 40) << "forty need a larger window";

  editor->resize(1280, 1000);
  ASSERT_TRUE(test::WaitFor([&] { return editor->size() == QSize(1280, 1000); }))
      << editor->width() << "x" << editor->height();
  // dx is 1280 - 632 = 648 and dy is 1000 - 412 = 588. Each list takes half the width, 324, so the
  // left one becomes 613 by 773 and the right one starts at 664.
  const int dx = 1280 - 632, dy = 1000 - smallest.height();
  EXPECT_EQ(editor->Client->size(), QSize(1280, 394 + dy));
  EXPECT_EQ(editor->MainMenu1->width(), 1280);
  struct Place {
    QWidget* control;
    QRect at;
  };
  // The labels move by a quarter and three quarters of dx, 162 and 486, which keeps them above the
  // same part of their growing lists. The move buttons go down by half of dy to stay beside the
  // middle. What stands below the lists goes down by all of dy, the right-hand part of it also to
  // the right by dx.
  const Place places[] = {
      {editor->SrcList, QRect(6, 24, 289 + dx / 2, 185 + dy)},
      {editor->DstList, QRect(340 + dx / 2, 24, 289 + dx / 2, 185 + dy)},
      {editor->SrcLabel, QRect(103 + dx / 4, 8, 81, 16)},
      {editor->DstLabel, QRect(433 + 3 * dx / 4, 8, 97, 16)},
      {editor->IncludeBtn, QRect(304 + dx / 2, 64 + dy / 2, 24, 24)},
      {editor->ExAllBtn, QRect(304 + dx / 2, 152 + dy / 2, 24, 24)},
      {editor->UnlockedLabel, QRect(6, 209 + dy, 623 + dx, 15)},
      {editor->GroupBox1, QRect(5, 224 + dy, 251, 115)},
      {editor->GroupBox2, QRect(282 + dx, 224 + dy, 347, 137)},
      {editor->WriteProtect, QRect(290 + dx, 371 + dy, 207, 17)},
      {editor->OKBtn, QRect(4, 352 + dy, 77, 27)},
      {editor->BitBtn1, QRect(178, 352 + dy, 77, 27)},
  };
  for (const Place& p : places) EXPECT_EQ(p.control->geometry(), p.at) << p.control->objectName().toStdString();
  // The rows are laid out again at the list's new width once the events
  // of the resize are handled.
  EXPECT_TRUE(test::WaitFor([&] { return rowsShownWhole(editor->SrcList) == 40; }))
      << rowsShownWhole(editor->SrcList) << " of 40 rows shown whole";
  // All forty rows fit at the new height, so the scroll bar must have gone as well.
  EXPECT_FALSE(editor->SrcList->verticalScrollBar()->isVisible());

  // An odd growth still leaves the lists meeting the window's edges.
  editor->resize(633, smallest.height() + 1);
  // One pixel more cannot be shared between two lists. Half of it rounds down to 0 for both, so
  // the right edge is checked: QRect::right() is 340 + 289 - 1 = 628, and the extra pixel must
  // appear there.
  ASSERT_TRUE(test::WaitFor([&] { return editor->width() == 633; }));
  EXPECT_EQ(editor->DstList->geometry().right(), 628 + 1);
  EXPECT_EQ(editor->OKBtn->geometry().bottom(), 378 + 1);

  // Never smaller than of old, and back at it everything stands where it stood.
  editor->resize(300, 200);
  // The request for 300 by 200 is held at the minimum size, so the wait is for the smallest size
  // and not for the one asked for.
  ASSERT_TRUE(test::WaitFor([&] { return editor->size() == smallest; }))
      << editor->width() << "x" << editor->height();
  EXPECT_EQ(editor->SrcList->geometry(), QRect(6, 24, 289, 185));
  EXPECT_EQ(editor->DstList->geometry(), QRect(340, 24, 289, 185));
  EXPECT_EQ(editor->WriteProtect->geometry(), QRect(290, 371, 207, 17));
}

TEST_F(LockEditorTest, OpensInTheMiddleOfItsScreen) {
  install({"Main"});
  // The first round checks the window as install() left it. It is then hidden, pushed into the
  // corner and shown again, so the second round passes only if each showing centres it anew.
  for (const char* showing : {"first", "shown anew"}) {
    SCOPED_TRACE(showing);
    const QPoint middle = editor->screen()->availableGeometry().center();
    const QPoint centre = editor->frameGeometry().center();
    // A few pixels are allowed, because the halves of odd sizes are rounded.
    EXPECT_LE(std::abs(centre.x() - middle.x()), 3) << centre.x() << " vs " << middle.x();
    EXPECT_LE(std::abs(centre.y() - middle.y()), 3) << centre.y() << " vs " << middle.y();
    editor->hide();
    editor->move(0, 0);
    editor->show();
    ASSERT_TRUE(test::WaitFor([&] { return editor->isVisible(); }));
  }
}

// A title cut off at the list's width shows whole in its tooltip; one
// that fits shows the list's own.
TEST_F(LockEditorTest, ATitleTooLongForItsListShowsWholeInItsTooltip) {
  const std::string longTitle =
      "Accounting and payroll programs of the second floor office, kept apart from the rest";
  install({longTitle, "Main"});
  ASSERT_EQ(titles(editor->SrcList), (Titles{longTitle, "Main"}));
  EXPECT_EQ(tooltipOverRow(editor->SrcList, 0), QString::fromStdString(longTitle));
  EXPECT_EQ(tooltipOverRow(editor->SrcList, 1), "These groups will stay active when you select OK");
  // Wide enough, it is no longer cut off.
  editor->resize(1600, editor->height());
  // At 1600 the list is 289 + (1600 - 632) / 2 = 773 pixels wide, enough for the long title. The
  // tip has to be decided by the present width, not once when the row was added.
  ASSERT_TRUE(test::WaitFor([&] { return editor->width() == 1600; }));
  EXPECT_EQ(tooltipOverRow(editor->SrcList, 0), "These groups will stay active when you select OK");
  QToolTip::hideText();
}

// Wherever it sorts, a long title is cut off at the list's edge, not
// scrolled to: shorter titles before it once left it whole in a list
// wider than its window, with no tooltip of its own.
TEST_F(LockEditorTest, ALongTitleAmongShorterOnesIsCutOffAtTheListsEdge) {
  const std::string longTitle = "Teachers' programs for marking and reports, second floor west wing";
  // The long title sorts third, between shorter ones on both sides, so the rows around it show
  // that only the cut one gets a tip of its own.
  install({"Accessories", "Main", longTitle, "Zoo"});
  ASSERT_EQ(titles(editor->SrcList), (Titles{"Accessories", "Main", longTitle, "Zoo"}));
  EXPECT_EQ(tooltipOverRow(editor->SrcList, 2).toStdString(), longTitle);
  EXPECT_EQ(tooltipOverRow(editor->SrcList, 1).toStdString(), "These groups will stay active when you select OK");
  EXPECT_EQ(tooltipOverRow(editor->SrcList, 3).toStdString(), "These groups will stay active when you select OK");
  EXPECT_FALSE(editor->SrcList->horizontalScrollBar()->isVisible());
  // No row may reach past the viewport, the short ones included, since a single row wider than it
  // would make the list scroll sideways.
  for (int row = 0; row < 4; ++row)
    EXPECT_LE(editor->SrcList->visualItemRect(editor->SrcList->item(row)).right(),
              editor->SrcList->viewport()->width())
        << "row " << row;
  // Moved to the other list, the same.
  select(editor->SrcList, {longTitle});
  // The other list has to cut and explain the title in the same way, though the row arrives there
  // by a move and not as the window opens.
  editor->IncludeBtnClick();
  ASSERT_EQ(titles(editor->DstList), (Titles{longTitle}));
  EXPECT_EQ(tooltipOverRow(editor->DstList, 0).toStdString(), longTitle);
  EXPECT_FALSE(editor->DstList->horizontalScrollBar()->isVisible());
  QToolTip::hideText();
}

// Groups that share a title (in either list, in any case) show their
// entries beside it, to the eye and to a screen reader; OK moves the group
// chosen, not its twin.
TEST_F(LockEditorTest, GroupsThatShareATitleAreToldApartByTheirEntries) {
  // Gives Games as Group1 and Group3, Main as Group2 and, locked, GAMES as Group4. Main shares its
  // title with no other group, so it must stay without an entry.
  install({"Games", "Main", "Games"}, {"GAMES"});
  auto shown = [](forms::ListBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  };
  // Reads the rows as a screen reader gets them. Without an accessible interface the result is
  // empty, and the comparison fails instead of the test crashing.
  auto read = [](forms::ListBox* list) {
    std::vector<std::string> out;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; reader && i < reader->childCount(); ++i)
      out.push_back(reader->child(i)->text(QAccessible::Name).toStdString());
    return out;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(shown(editor->SrcList), (Texts{"Games (Group1)", "Games (Group3)", "Main"}));
  EXPECT_EQ(shown(editor->DstList), (Texts{"GAMES (Group4)"}));
  EXPECT_EQ(read(editor->SrcList), (Texts{"Games (Group1)", "Games (Group3)", "Main"}));
  EXPECT_EQ(titles(editor->SrcList), (Titles{"Games", "Games", "Main"})) << "the titles as they are";

  editor->SrcList->clearSelection();
  editor->SrcList->setSelected(1, true);  // Games (Group3)
  editor->IncludeBtnClick();
  // Added after the equal titles there, as every moved group is.
  EXPECT_EQ(shown(editor->DstList), (Texts{"GAMES (Group4)", "Games (Group3)"}));
  editor->OKBtn->click();
  const std::string ini = test::ReadHostFile(w.progmanIniPath());
  // The line break in front shows that Group1 stands at the start of its line, without the marker.
  // Searching for "Group1=" alone would also find a locked one.
  EXPECT_NE(ini.find("\r\nGroup1=C:\\WINDOWS\\G1.GRP"), std::string::npos) << ini;
  EXPECT_NE(ini.find(";[PMWarden]Group3=C:\\WINDOWS\\G3.GRP"), std::string::npos) << ini;
  EXPECT_NE(ini.find(";[PMWarden]Group4=C:\\WINDOWS\\G4.GRP"), std::string::npos) << ini;
}

// A protection of which one half is in place (set by hand, or left by a
// change cut off) shows partly checked, saying which half is missing; OK
// then sets both, and checking or clearing the box works as ever.
TEST_F(LockEditorTest, AHalfSetProtectionShowsPartlyCheckedAndOkSetsBoth) {
  struct Case {
    const char* name;
    bool iniReadOnly, exePatched;
    Qt::CheckState shown;
    const char* told;
  } cases[] = {
      {"PROGMAN.INI read-only alone", true, false, Qt::PartiallyChecked,
       "Half set: PROGMAN.INI is read-only, but PROGMAN.EXE still warns of it. OK sets both; clear the box to "
       "remove both."},
      {"PROGMAN.EXE patched alone", false, true, Qt::PartiallyChecked,
       "Half set: PROGMAN.EXE carries the harmless text, but PROGMAN.INI is writable. OK sets both; clear the "
       "box to remove both."},
      {"both", true, true, Qt::Checked, ""},
      {"neither", false, false, Qt::Unchecked, ""},
  };
  const std::string dir = w.root.file("WINDOWS/");
  // Each of the four states is tried twice, once with OK pressed directly and once after clicking
  // the box. Every round builds its files again, since the OK before it has changed them.
  for (const Case& c : cases) {
    for (const char* then : {"OK at once", "clicked four times"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + then);
      editor.reset();
      // Order matters here: the protection is taken off first, so that PROGMAN.INI is writable
      // again for install(), and a fresh PROGMAN.EXE replaces one that may have been patched.
      UnprotectProgmanIni(dir, w.fs);
      w.root.write("WINDOWS/PROGMAN.EXE", fixtures::MakeProgmanExe());
      install({"Main"});
      // Protecting sets both halves, and the mode set right after decides about PROGMAN.INI alone.
      // "PROGMAN.EXE patched alone" thus comes from protecting and then going back to 0644.
      if (c.exePatched) {
        ASSERT_TRUE(ProtectProgmanIni(dir, w.fs));
      }
      test::SetHostMode(w.progmanIniPath(), c.iniReadOnly ? 0444 : 0644);
      // Makes sure that the files really are in the state the case describes: equal halves mean On
      // or Off, unequal ones Half. Without this a faulty setup would look like a fault of the
      // window.
      ASSERT_EQ(ReadProtection(dir, w.fs), c.iniReadOnly == c.exePatched
                                               ? (c.iniReadOnly ? Protection::On : Protection::Off)
                                               : Protection::Half);
      // Shown anew, the editor reads both files again.
      editor->hide();
      editor->show();
      ASSERT_TRUE(test::WaitFor([&] { return editor->isVisible(); }));
      EXPECT_EQ(editor->WriteProtect->checkState(), c.shown);
      EXPECT_EQ(editor->WriteProtect->toolTip(), c.told);
      EXPECT_EQ(editor->WriteProtect->accessibleDescription(), c.told);

      // Partly checked counts as checked: OK sets both halves.
      Protection after = c.shown == Qt::Unchecked ? Protection::Off : Protection::On;
      // The expected state starts from clear for a partly checked box, so its first click checks
      // it. Four clicks then end on clear: OK removes both halves, where OK at once would have set
      // them. A box that began checked is checked again after four clicks.
      if (std::string(then) != "OK at once") {
        // Clicked, it checks and clears as a box of two states, never
        // partly checked again.
        Qt::CheckState state = c.shown == Qt::Checked ? Qt::Checked : Qt::Unchecked;
        for (int click = 0; click < 4; ++click) {
          editor->WriteProtect->click();
          state = state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
          EXPECT_EQ(editor->WriteProtect->checkState(), state) << "click " << click + 1;
        }
        // After a click the user has decided, so the third state and the explanation that came
        // with it must both be gone.
        EXPECT_FALSE(editor->WriteProtect->isTristate());
        EXPECT_EQ(editor->WriteProtect->toolTip(), "");
        EXPECT_EQ(editor->WriteProtect->accessibleDescription(), "");
        after = state == Qt::Checked ? Protection::On : Protection::Off;
      }
      editor->OKBtn->click();
      // The message after << is only evaluated if the check fails, that is, when there is a first
      // box to read.
      EXPECT_TRUE(w.test.messages.shown.empty()) << w.test.messages.shown[0].text;
      EXPECT_EQ(ReadProtection(dir, w.fs), after);
    }
  }
  // Leaves the files writable, with no editor open on them, before the installation is taken down.
  editor.reset();
  UnprotectProgmanIni(dir, w.fs);
}

}  // namespace
}  // namespace pmw

namespace pmw {
namespace {

// The line below the lists counts the groups unlocked for a while where
// their names do not fit it; made wide enough, it names them all again.
TEST_F(LockEditorTest, TheUnlockedLineNamesEveryGroupOnceTheWindowIsWideEnough) {
  install({"Accessories long title", "Applications long title", "Games long title",
           "Main long title", "Toys long title", "Tools long title"});
  const int64_t now = std::time(nullptr);
  std::filesystem::create_directories(w.root.file("WINDOWS/PMWARDEN.BAK"));
  std::string kept = "[Wanted]\nSet=" + std::to_string(now) + "\nLocked=\n[Unlocked]\n";
  for (int g = 1; g <= 6; ++g)
    kept += "Group" + std::to_string(g) + "=" + std::to_string(now + g * 600 - 30) + "\n";
  w.root.write("WINDOWS/PMWARDEN.BAK/WANTED.TXT", kept + "Seal=" + SealOf(Password().sealKey(), kept) + "\n");
  // Here the same window is hidden and shown again instead of being replaced: showing it reads the
  // kept state anew.
  editor->hide();
  editor->show();
  ASSERT_TRUE(test::WaitFor([&] { return editor->UnlockedLabel->isVisible(); }));
  const QString counted =
      "Unlocked for a while: 6 groups, the first for 10 more minutes (no pmwarden-ctl watch runs to lock them "
      "again)";
  EXPECT_EQ(editor->UnlockedLabel->text(), counted);
  // The label grows with the window, to 623 + (2600 - 632) = 2591 pixels, which is room for all
  // six names. The text has to be chosen again on a resize, not only when the window is shown.
  editor->resize(2600, editor->height());
  ASSERT_TRUE(test::WaitFor([&] { return editor->width() == 2600; }));
  EXPECT_EQ(editor->UnlockedLabel->text() + "\n" + editor->StatusLine->toolTip(), editor->UnlockedLabel->toolTip());
  EXPECT_NE(editor->UnlockedLabel->text().indexOf("Tools long title for 60 more minutes"), -1)
      << editor->UnlockedLabel->text().toStdString();
  // The long form may be used only where it fits, so its width is measured as well as its words.
  EXPECT_LE(editor->UnlockedLabel->fontMetrics().horizontalAdvance(editor->UnlockedLabel->text()),
            editor->UnlockedLabel->width());
  // Back at the smallest width the names no longer fit, and exactly the same short text must
  // return.
  editor->resize(632, editor->height());
  ASSERT_TRUE(test::WaitFor([&] { return editor->width() == 632; }));
  EXPECT_EQ(editor->UnlockedLabel->text(), counted);
}

}  // namespace
}  // namespace pmw
