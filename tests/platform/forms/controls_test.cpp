/*
 * Drives the form controls, the message box, the help window and the application object through
 * real Qt widgets. Text goes in as Windows-1252 bytes and is shown as Unicode, so several tests
 * look at both sides. Message boxes are modal: show does not return until the box closes, and so
 * each test hands the service an onShown callback that inspects the open box and then closes it.
 * Widgets are found by object names such as MessageText and YesButton, which must stay as they are
 * for these tests to work.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "platform/forms/edit.h"
#include "platform/forms/help_window.h"
#include "platform/forms/list_box.h"
#include "platform/forms/message_window.h"
#include "platform/forms/qt_text.h"
#include "platform/forms/window_application.h"
#include "platform/text.h"
#include "support/window_harness.h"

namespace pmw::forms {
namespace {

TEST(QtText, Windows1252ComesAndGoesAsTheRightCharacters) {
  EXPECT_EQ(ToQt("Caf\xE9 \x80 \x93Spiele\x94 \x9F"), QString::fromUtf8("Café € “Spiele” Ÿ"));
  std::string every;
  // Byte 0 is left out. Windows-1252 assigns no character to five of the others, such as 0x81, yet
  // each must still map to a character of its own for the round trip to hold.
  for (int b = 1; b < 256; ++b) every.push_back(static_cast<char>(b));
  EXPECT_EQ(FromQt(ToQt(every)), every) << "every byte comes back as itself";
  // Each character without a Windows-1252 byte becomes a single question mark, so this direction
  // can lose text.
  EXPECT_EQ(FromQt(QString::fromUtf8("Ω and 中")), "? and ?");
}

// The members are built in the order declared, each from one above it, and destroyed in reverse;
// reordering them would hand out objects that do not exist yet.
class ControlsTest : public test::WindowTest {
 protected:
  HostFileSystem fs;
  test::TestServices t{fs};
  Services services = t.services();
  Form form{services};
};

TEST_F(ControlsTest, SortedListBoxPlacesItemsByTextWithoutCaseAndKeepsTheirObjects) {
  ListBox list(&form, &form);
  list.setSorted(true);
  // The literal for Écoles is in two parts because c is a hex digit: written as one, the escape
  // would run on past C9.
  for (auto [text, object] : std::vector<std::pair<std::string, size_t>>{
           {"Main", 0}, {"games", 1}, {"Accessories", 2}, {"Games", 3}, {"\xC9" "coles", 4}})
    list.addItem(text, object);
  std::vector<std::pair<std::string, size_t>> got;
  for (int i = 0; i < list.itemCount(); ++i) got.emplace_back(list.itemText(i), list.itemObject(i));
  // É is byte 0xC9, above every ASCII letter, so Écoles comes after Main and not among the E's.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, size_t>>{
                     {"Accessories", 2}, {"games", 1}, {"Games", 3}, {"Main", 0}, {"\xC9" "coles", 4}}))
      << "equal texts keep the order in which they came";
  // itemText gives back the Windows-1252 bytes, while the Qt item holds the Unicode text that is
  // drawn.
  EXPECT_EQ(list.item(4)->text(), QString::fromUtf8("École"
                                                    "s"));
  list.setMultiSelect(true);
  list.setSelected(1, true);
  list.setSelected(3, true);
  EXPECT_TRUE(list.selected(1) && list.selected(3) && !list.selected(2));
}

// Moves of many items at once land exactly where moving them one at a
// time would put them: the selected ones last first, each after every
// item not greater, twins in the order they came; the other list keeps its
// selection.
TEST_F(ControlsTest, BulkMovesPlaceItemsAsOneAtATimeWould) {
  using Rows = std::vector<std::pair<std::string, size_t>>;
  auto rows = [](const ListBox& l) {
    Rows out;
    for (int i = 0; i < l.itemCount(); ++i) out.emplace_back(l.itemText(i), l.itemObject(i));
    return out;
  };
  // The placing rule on its own: after the last row whose upper case is
  // not greater.
  auto placeOneByOne = [](Rows into, const Rows& items) {
    for (const auto& item : items) {
      // Searching from the end and stopping at the first row not greater puts an equal title
      // behind its twins: Games goes after games.
      size_t at = into.size();
      while (at > 0 && UpperCase(into[at - 1].first) > UpperCase(item.first)) --at;
      into.insert(into.begin() + static_cast<long>(at), item);
    }
    return into;
  };
  // The number beside each title is its index here, and doubles as its bit in the masks below.
  const Rows titles = {{"Main", 0},  {"games", 1}, {"Games", 2}, {"Zeta", 3},  {"accessories", 4},
                       {"GAMES", 5}, {"b", 6},     {"\xE9t\xE9", 7}, {"Alpha", 8}, {"main", 9}};
  // The from list gets objects 1, 2, 4, 5, 7 and 8. So 0x3FF moves all six and empties it, 0x155
  // moves 2, 4 and 8, 0x2AA moves 1, 5 and 7, and 0x0F0 moves 4, 5 and 7. 0x001 and 0x200 name
  // objects of the other list, so there the move has nothing selected and must change nothing.
  for (unsigned mask : {0x3FFu, 0x155u, 0x2AAu, 0x001u, 0x200u, 0x0F0u}) {
    SCOPED_TRACE(mask);
    ListBox from(&form, &form), to(&form, &form);
    for (ListBox* l : {&from, &to}) {
      l->setSorted(true);
      l->setMultiSelect(true);
    }
    std::vector<ListBox::Item> first, second;
    for (size_t i = 0; i < titles.size(); ++i)
      (i % 3 ? first : second).push_back({titles[i].first, titles[i].second, {}});
    from.addItems(first);
    to.addItems(second);
    Rows firstRows, secondRows;
    for (const auto& i : first) firstRows.emplace_back(i.text, i.object);
    for (const auto& i : second) secondRows.emplace_back(i.text, i.object);
    ASSERT_EQ(rows(from), placeOneByOne({}, firstRows));
    ASSERT_EQ(rows(to), placeOneByOne({}, secondRows));

    to.setSelected(0, true);
    // The object is remembered and not the row, since arriving items shift rows. Here b, object 6,
    // starts as row 0; with mask 0x155 accessories and Alpha land above it, and the selection must
    // follow it to row 2.
    const size_t selectedInTo = to.itemObject(0);
    Rows moving, staying;
    // Going from the bottom up gives the order in which selected items are moved. It turns twins
    // round: games, Games, GAMES arrive as GAMES, Games, games.
    for (int i = from.itemCount() - 1; i >= 0; --i)
      if (mask >> from.itemObject(i) & 1) {
        from.setSelected(i, true);
        moving.emplace_back(from.itemText(i), from.itemObject(i));
      }
    for (int i = 0; i < from.itemCount(); ++i)
      if (!(mask >> from.itemObject(i) & 1)) staying.emplace_back(from.itemText(i), from.itemObject(i));
    // Worked out before the move, because it starts from the rows the target has now.
    const Rows expected = placeOneByOne(rows(to), moving);
    from.moveSelectedTo(to);
    EXPECT_EQ(rows(to), expected);
    EXPECT_EQ(rows(from), staying);
    for (int i = 0; i < to.itemCount(); ++i)
      EXPECT_EQ(to.selected(i), to.itemObject(i) == selectedInTo) << i;
    for (int i = 0; i < from.itemCount(); ++i) EXPECT_FALSE(from.selected(i));

    // Moving everything goes from the first row down, unlike moving the selected ones, so twins
    // keep their order.
    const Rows all = placeOneByOne(rows(from), rows(to));
    to.moveAllTo(from);
    EXPECT_EQ(rows(from), all);
    EXPECT_EQ(to.itemCount(), 0);
  }
}

TEST_F(ControlsTest, EditTurnsTypedLettersIntoUpperCaseWithinItsLimit) {
  Edit edit(&form);
  edit.setUpperCase(true);
  edit.setPasswordChar('*');
  edit.setLengthLimit(10);
  form.show();
  edit.setFocus();
  auto type = [&](const QString& text) {
    for (QChar c : text) {
      // The event carries only text and no key code, so an accented letter can be typed like any
      // other.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(&edit, &press);
    }
  };
  // The first ten characters are the six of secret, a space and the three of été; the rest is
  // refused. The t between the accents is raised, the accented letters are not.
  type(QString::fromUtf8("secret été and more"));
  EXPECT_EQ(edit.bytes(), "SECRET \xE9T\xE9") << "only a-z change case; at most 10 characters";
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
  // The box is full at this point, so it must also be cleared before new letters can show that
  // case is now kept.
  edit.setUpperCase(false);
  edit.clear();
  QTest::keyClicks(&edit, "abc");
  EXPECT_EQ(edit.bytes(), "abc");
}

// A box on the screen: its buttons, the one Enter presses, and what
// Escape returns.
struct BoxSeen {
  QString title;
  QString text;
  QStringList captions;
  QString defaultCaption;
  // What show returned, whichever way the box was closed.
  ModalResult escape = ModalResult::None;
};

// Shows a message, records what the box looks like and returns once it has closed. A caller's act
// must close the box itself, or show never returns; without one, Escape is tried.
BoxSeen ShowAndLook(const Message& message, const std::function<void(QDialog&)>& act = {}) {
  WindowMessageService service;
  BoxSeen seen;
  service.onShown = [&](QDialog& box) {
    seen.title = box.windowTitle();
    seen.text = box.findChild<QLabel*>("MessageText")->text();
    for (QPushButton* b : box.findChildren<QPushButton*>()) {
      seen.captions << b->text();
      if (b->isDefault()) seen.defaultCaption = b->text();
    }
    if (act) {
      act(box);
    } else {
      QTest::keyClick(&box, Qt::Key_Escape);
      // Where Escape leaves the box open, the first button is clicked so that show can return.
      // With Abort, Retry, Ignore and All that gives Abort.
      if (box.isVisible()) box.findChildren<QPushButton*>().front()->click();
    }
  };
  seen.escape = service.show(message);
  return seen;
}

TEST(MessageWindow, TitlesCaptionsOrderDefaultAndEscapeFollowTheButtons) {
  struct Case {
    MessageKind kind;
    Buttons buttons;
    const char* title;
    QStringList captions;
    const char* defaultCaption;
    ModalResult escape;
  };
  // The buttons are a set of flags, so the order on screen is fixed by the box and not by the
  // caller. Escape answers Cancel if there is one, otherwise No, and a lone button answers for
  // itself. The default is the first button, except that Retry is preferred to Abort.
  const Case cases[] = {
      {MessageKind::Confirmation, kButtonHelp | kButtonNo | kButtonYes, "Confirm",
       {"&Yes", "&No", "&Help"}, "&Yes", ModalResult::No},
      {MessageKind::Error, kButtonRetry, "Error", {"&Retry"}, "&Retry", ModalResult::Retry},
      {MessageKind::Warning, kButtonOK, "Warning", {"&OK"}, "&OK", ModalResult::OK},
      {MessageKind::Information, kButtonCancel | kButtonOK, "Information", {"&OK", "&Cancel"},
       "&OK", ModalResult::Cancel},
      {MessageKind::Error, kButtonAbort, "Error", {"Abort"}, "Abort", ModalResult::Abort},
      {MessageKind::Warning, kButtonAll | kButtonIgnore | kButtonRetry | kButtonAbort, "Warning",
       {"Abort", "&Retry", "&Ignore", "&All"}, "&Retry", ModalResult::Abort /* first, clicked */},
  };
  for (const Case& c : cases) {
    // Carriage returns part the lines of a message; they become line feeds, and those at the end
    // are dropped.
    BoxSeen seen = ShowAndLook(Message{c.kind, "Line one.\rLine two.\r\r", c.buttons, 0});
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, "Line one.\nLine two.");
    EXPECT_EQ(seen.captions, c.captions) << c.title;
    EXPECT_EQ(seen.defaultCaption, c.defaultCaption) << c.title;
    EXPECT_EQ(seen.escape, c.escape) << c.title << " " << c.captions.join(",").toStdString();
  }
}

TEST(MessageWindow, HelpOpensTheBoxContextAndLeavesTheBoxOpen) {
  WindowMessageService service;
  std::vector<int> opened;
  service.openHelp = [&](int context) { opened.push_back(context); };
  bool openAfterHelp = false;
  service.onShown = [&](QDialog& box) {
    box.findChild<QPushButton*>("HelpButton")->click();
    openAfterHelp = box.isVisible();
    box.findChild<QPushButton*>("YesButton")->click();
  };
  EXPECT_EQ(service.show(Message{MessageKind::Warning, "Sure?", kButtonYes | kButtonNo | kButtonHelp, 4}),
            ModalResult::Yes);
  EXPECT_TRUE(openAfterHelp);
  EXPECT_EQ(opened, std::vector<int>{4});
}

// A button's underlined letter presses it, with Alt or without, in either
// case; a letter no button has, or with Ctrl, presses nothing.
TEST(MessageWindow, AButtonsLetterPressesItWithOrWithoutAlt) {
  struct Case {
    Buttons buttons;
    QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys;  // the last one is to answer
    ModalResult answer;
  } cases[] = {
      {kButtonYes | kButtonNo, {{Qt::Key_N, Qt::NoModifier}}, ModalResult::No},
      {kButtonYes | kButtonNo, {{Qt::Key_Y, Qt::ShiftModifier}}, ModalResult::Yes},
      {kButtonYes | kButtonNo, {{Qt::Key_N, Qt::AltModifier}}, ModalResult::No},
      {kButtonYes | kButtonNo, {{Qt::Key_Q, Qt::NoModifier}, {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_Y, Qt::NoModifier}},
       ModalResult::Yes},
      {kButtonRetry | kButtonCancel, {{Qt::Key_R, Qt::NoModifier}}, ModalResult::Retry},
      {kButtonOK | kButtonCancel, {{Qt::Key_C, Qt::NoModifier}}, ModalResult::Cancel},
  };
  for (const Case& c : cases) {
    WindowMessageService service;
    int keysTaken = 0;
    bool leftOpen = false;
    service.onShown = [&](QDialog& box) {
      for (const auto& [key, modifiers] : c.keys) {
        // Stopping here leaves keysTaken short of the full count, which shows up a key that closed
        // the box too soon.
        if (!box.isVisible()) break;
        // Keys go to the widget with the focus, as from a keyboard, and to the box itself if
        // nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, key, modifiers);
        ++keysTaken;
      }
      // A box still shown here is a last key that did nothing.
      leftOpen = box.isVisible();
      // Closes the box so that a key that did nothing fails the test and does not hang it.
      if (leftOpen) box.reject();
    };
    EXPECT_EQ(service.show(Message{MessageKind::Confirmation, "Sure?", c.buttons, 0}), c.answer)
        << "keys " << c.keys.size();
    EXPECT_FALSE(leftOpen) << "the last key pressed nothing";
    EXPECT_EQ(keysTaken, c.keys.size()) << "the box closed before its last key";
  }
}

TEST(MessageWindow, GeneralErrorReportIsAnErrorBox) {
  HostFileSystem fs;
  WindowMessageService service;
  test::RecordingHelpViewer help;
  WindowApplication app(service, fs, help);
  BoxSeen seen;
  service.onShown = [&](QDialog& box) {
    seen.title = box.windowTitle();
    seen.text = box.findChild<QLabel*>("MessageText")->text();
    box.findChild<QPushButton*>("OKButton")->click();
  };
  // Returns only after the box is closed, so the callback that presses OK has to be in place
  // first.
  app.reportError("Cannot create C:\\WINDOWS\\PROGMAN.INI: no space left on device");
  EXPECT_EQ(seen.title, "Error");
  EXPECT_EQ(seen.text, "Cannot create C:\\WINDOWS\\PROGMAN.INI: no space left on device");
}

TEST(HelpWindow, ShowsTheTopicWithLiveLinksAndContentsFromEveryTopic) {
  HelpTopic topic{5, "The lock editor", "Use <b>tabs</b> & see [Entering the password](#3).\n"};
  QString html = HelpTopicHtml(topic);
  EXPECT_TRUE(html.contains("<a href=\"#3\">Entering the password</a>"));
  EXPECT_TRUE(html.contains("&lt;b&gt;tabs&lt;/b&gt; &amp;")) << "topic text is text, not markup";

  WindowHelpViewer viewer;
  std::vector<int> opened;
  // The viewer does not look up topics itself: it passes the context number on, and its owner
  // decides what to show.
  viewer.openContext = [&](int context) { opened.push_back(context); };
  viewer.showTopic(topic);
  ASSERT_NE(viewer.window(), nullptr);
  EXPECT_TRUE(viewer.window()->isVisible());
  EXPECT_EQ(viewer.shownContext(), 5);
  viewer.window()->findChild<QPushButton*>("ContentsButton")->click();
  // The signal is sent directly, which spares the test finding the link's position on the screen.
  // The Contents button asked for context 1, and the link's #3 becomes context 3.
  emit viewer.window()->findChild<QTextBrowser*>("HelpText")->anchorClicked(QUrl("#3"));
  EXPECT_EQ(opened, (std::vector<int>{1, 3}));
}

TEST(WindowApplication, MinimizesAndRestoresEveryVisibleWindowTogether) {
  HostFileSystem fs;
  WindowMessageService service;
  test::RecordingHelpViewer help;
  WindowApplication app(service, fs, help);
  // None has a parent, so each is a window of its own; the third is never shown and must not be
  // brought up by restore.
  QWidget a, b, hidden;
  a.show();
  b.show();
  app.minimize();
  EXPECT_TRUE(app.minimized());
  EXPECT_TRUE(a.isMinimized() && b.isMinimized());
  EXPECT_FALSE(hidden.isVisible());
  app.restore();
  EXPECT_FALSE(app.minimized());
  EXPECT_FALSE(a.isMinimized() || b.isMinimized());
  EXPECT_FALSE(hidden.isVisible()) << "a hidden window stays hidden";
}

}  // namespace
}  // namespace pmw::forms
