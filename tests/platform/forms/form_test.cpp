/*
 * Checks the life of a modal form: how buttons, keys and closing the window set its result, when
 * it closes, and how activation, help, errors and timers reach their handlers. RunModal shows the
 * form, runs the given steps while it is open and returns the result. A button sets the form's
 * result first and then runs its handler, which may change it; the form closes only afterwards, if
 * a result is still set. The same form is shown several times in a row, so nothing may linger from
 * an earlier showing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "platform/forms/buttons.h"
#include "platform/forms/form.h"
#include "platform/forms/timer.h"
#include "support/window_harness.h"

namespace pmw::forms {
namespace {

using test::RunModal;

// A form with an OK, a Cancel and a Help button whose handlers the test
// chooses, counting its activations' handler runs.
class SampleForm : public Form {
 public:
  // Context 3 is the form's own and also serves the Help button until that is given another.
  explicit SampleForm(Services& services) : Form(services) {
    setClientSize(300, 100);
    setHelpContext(3);
    ok = place(new BitBtn(ButtonKind::OK, this, this), "OKBtn", 10, 60, 80, 27);
    cancel = place(new BitBtn(ButtonKind::Cancel, this, this), "CancelBtn", 100, 60, 80, 27);
    help = place(new BitBtn(ButtonKind::Help, this, this), "HelpBtn", 190, 60, 80, 27);
  }
  BitBtn* ok;
  BitBtn* cancel;
  BitBtn* help;
  int activationHandlerRuns = 0;
  std::function<void()> onActivated;

 protected:
  // The count goes up before the callback runs, so a callback already sees the present activation
  // counted.
  void activated() override {
    ++activationHandlerRuns;
    if (onActivated) onActivated();
  }
};

class FormTest : public test::WindowTest {
 protected:
  test::TempDir dir;
  HostFileSystem fs;
  test::TestServices t{fs};
  Services services = t.services();
  SampleForm form{services};
};

TEST_F(FormTest, ButtonKindsCarryTheirCaptionsAndResults) {
  EXPECT_EQ(form.ok->text(), "OK");
  EXPECT_EQ(form.cancel->text(), "Cancel");
  EXPECT_EQ(form.help->text(), "&Help");
  EXPECT_TRUE(form.ok->isDefault());

  ModalResult seenInHandler = ModalResult::None;
  form.ok->onClick = [&] { seenInHandler = form.modalResult(); };
  EXPECT_EQ(RunModal(form, [&] { form.ok->click(); }), ModalResult::OK);
  EXPECT_EQ(seenInHandler, ModalResult::OK) << "the result is set before the handler runs";

  // This second showing starts after one that ended with OK, so Cancel here also shows that the
  // old result is gone.
  form.cancel->onClick = [&] { seenInHandler = form.modalResult(); };
  EXPECT_EQ(RunModal(form, [&] { form.cancel->click(); }), ModalResult::Cancel);
  EXPECT_EQ(seenInHandler, ModalResult::Cancel);
}

TEST_F(FormTest, HandlerThatSetsTheResultBackToNoneKeepsTheFormOpen) {
  int clicks = 0;
  form.ok->onClick = [&] {
    // The button has already set OK. Clicks one and two take it back and the form stays; the third
    // leaves it alone and the form closes.
    if (++clicks < 3) form.setModalResult(ModalResult::None);
  };
  ModalResult result = RunModal(form, [&] {
    form.ok->click();
    EXPECT_TRUE(form.isVisible());
    form.ok->click();
    EXPECT_TRUE(form.isVisible());
    form.ok->click();
  });
  EXPECT_EQ(result, ModalResult::OK);
  EXPECT_EQ(clicks, 3);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(FormTest, ResultSetInsideAHandlerClosesOnlyWhenTheHandlerIsDone) {
  bool stillOpenAfterSetting = false;
  form.ok->onClick = [&] {
    // Replaces the OK that the button set before calling this handler, so the form ends with
    // Abort.
    form.setModalResult(ModalResult::Abort);
    stillOpenAfterSetting = form.isVisible();
  };
  EXPECT_EQ(RunModal(form, [&] { form.ok->click(); }), ModalResult::Abort);
  EXPECT_TRUE(stillOpenAfterSetting);
}

TEST_F(FormTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  int cancelHandler = 0;
  form.cancel->onClick = [&] { ++cancelHandler; };
  // The key goes to the form and not to a button, so it is the form that must find the button to
  // press.
  EXPECT_EQ(RunModal(form, [&] { QTest::keyClick(&form, Qt::Key_Escape); }), ModalResult::Cancel);
  EXPECT_EQ(cancelHandler, 1) << "Escape runs the Cancel button's handler";
  EXPECT_EQ(RunModal(form, [&] { QTest::keyClick(&form, Qt::Key_Return); }), ModalResult::OK);
}

TEST_F(FormTest, ClosingTheWindowEndsAModalShowingWithCancel) {
  EXPECT_EQ(RunModal(form, [&] { form.close(); }), ModalResult::Cancel);
}

TEST_F(FormTest, ActivationRunsEachTimeTheFormBecomesActive) {
  EXPECT_EQ(RunModal(form, [&] { form.cancel->click(); }), ModalResult::Cancel);
  ASSERT_EQ(form.activationHandlerRuns, 1);

  // A window shown over the form and closed again makes it active once more.
  SampleForm other(services);
  RunModal(form, [&] {
    // One activation came from the first showing above and one from this; closing the other form
    // brings the third.
    ASSERT_EQ(form.activationHandlerRuns, 2);
    RunModal(other, [&] { other.ok->click(); });
    // The window system may report the change of active window later, so the count is waited for
    // and not read at once.
    EXPECT_TRUE(test::WaitFor([&] { return form.activationHandlerRuns == 3; }));
    form.ok->click();
  });
  EXPECT_EQ(form.activationHandlerRuns, 3);
  EXPECT_EQ(other.activationHandlerRuns, 1);
}

TEST_F(FormTest, HelpButtonAndF1OpenTheHelpFileAtTheFormsContext) {
  dir.write("PMWARDEN.HLP", "PMWARDEN HELP 1\n@topic 3 Three\nthree\n@topic 4 Four\nfour\n");
  t.app.setHelpFile(dir.file("PMWARDEN.HLP"));
  RunModal(form, [&] {
    form.help->click();
    // A context of the button's own goes before the form's, but for the button alone: F1 below
    // still opens topic 3.
    form.help->setHelpContext(4);
    form.help->click();
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_TRUE(form.isVisible()) << "help leaves the form open";
    form.cancel->click();
  });
  ASSERT_EQ(t.help.topics.size(), 3u);
  EXPECT_EQ(t.help.topics[0].context, 3);
  EXPECT_EQ(t.help.topics[1].context, 4);
  EXPECT_EQ(t.help.topics[2].context, 3);
}

TEST_F(FormTest, ExceptionInAHandlerReachesTheGeneralErrorReportAndTheFormGoesOn) {
  form.ok->onClick = [&] {
    // Clears the OK set by the click, so that the form has no result to close with once the
    // exception is caught.
    form.setModalResult(ModalResult::None);
    throw std::runtime_error("Disk full while saving C:\\WINDOWS\\PROGMAN.INI");
  };
  RunModal(form, [&] {
    form.ok->click();
    EXPECT_TRUE(form.isVisible());
    form.cancel->click();
  });
  // The exception's text arrives unchanged in one error message, and the Cancel click after it
  // still works.
  ASSERT_EQ(t.messages.shown.size(), 1u);
  EXPECT_EQ(t.messages.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(t.messages.shown[0].text, "Disk full while saving C:\\WINDOWS\\PROGMAN.INI");
}

TEST_F(FormTest, TimerRunsItsHandlerOnlyWhileEnabled) {
  Timer timer(&form);
  timer.setInterval(10);
  int ticks = 0;
  timer.onTimer = [&] {
    ++ticks;
    // The handler switches its own timer off, so the second wait must add no tick.
    timer.setEnabled(false);
  };
  // The timer has an interval and a handler but is not enabled yet, so no tick may come.
  QTest::qWait(40);
  EXPECT_EQ(ticks, 0);
  timer.setEnabled(true);
  EXPECT_TRUE(test::WaitFor([&] { return ticks == 1; }));
  QTest::qWait(40);
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace pmw::forms
