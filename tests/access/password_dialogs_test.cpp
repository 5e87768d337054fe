/*
 * Plays a user at the password window and the change-password window with simulated keys and
 * clicks, then checks what they leave behind. A password lives in two places, in force in the
 * program state and stored in the settings record of the program file, so a change is checked in
 * both. Most of the tests first store a password, then hand a dialog and a script of user actions
 * to RunModal, and compare the modal result, the message boxes shown and the record read back.
 * Messages add up over a test, so the expected lists cover all its showings.
 */
#include "access/password_dialogs.h"
#include "app/program_windows.h"

#include <gtest/gtest.h>

#include <QTest>
#include <unistd.h>

#include <algorithm>

#include "access/scramble.h"
#include "access/settings_record.h"
#include "support/faulty_file_system.h"
#include "support/window_harness.h"

namespace pmw {
namespace {

using test::RunModal;

class PasswordDialogsTest : public test::WindowTest {
 protected:
  // The paths are set by hand, without a start-up load, because place() and the record helpers
  // need both before a test reads or writes a record.
  PasswordDialogsTest() {
    w.state.ProgramFile = w.programFile();
    w.state.ProgramDir = w.root.file("PMWARDEN/");
  }

  // Sets the stored password, in the record and in force, as a start would.
  void storePassword(const std::string& clear) {
    // The record is read first because it is written back whole: the new password goes into what
    // is already there. A failed ASSERT leaves only this helper, not the test that called it.
    SettingsRecord record{};
    ASSERT_EQ(ReadSettingsRecord(record, place(), w.fs), RecordOutcome::Read);
    ASSERT_TRUE(StorePasswordInRecord(record, clear));
    ASSERT_TRUE(WriteSettingsRecord(record, w.programFile(), w.fs));
    // Taken from the record and not from `clear`, so the password in force has what the record can
    // keep: a trailing blank, for instance, would already be gone.
    w.state.CurrentPassword = PasswordFromRecord(record);
  }
  // Built from the state at each call, so it follows a test that loads or replaces the state after
  // the fixture was constructed.
  RecordPlace place() const { return {w.state.ProgramDir, w.state.ProgramFile}; }
  // Reads the file again instead of trusting the state, so it shows what was really written.
  // EXPECT is used because ASSERT needs a function returning void; after a failed read the test
  // goes on and is still reported as failed.
  Password passwordAtNextStart() {
    SettingsRecord record{};
    EXPECT_EQ(ReadSettingsRecord(record, place(), w.fs), RecordOutcome::Read);
    return PasswordFromRecord(record);
  }
  // Types into the edit as it stands and clears nothing. Where the edit already holds text, the
  // caller either clears it first or counts on that text being selected.
  static void type(forms::Edit* edit, const char* text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }

  test::WindowsInstallation w;
};

// The stored password is in capitals and the typed one is not. The edit already reads "SECRET"
// before Return is pressed, so the capitals are made during entry, not when the password is
// compared.
TEST_F(PasswordDialogsTest, PasswordTypedInLowerCaseIsAccepted) {
  storePassword("SECRET");
  TPasswordDlg dlg(w.state.CurrentPassword, w.services);
  EXPECT_EQ(dlg.windowTitle(), "Password ");
  EXPECT_EQ(dlg.helpContext(), 3);
  ModalResult result = RunModal(dlg, [&] {
    EXPECT_EQ(QApplication::focusWidget(), dlg.Password) << "the edit has the focus";
    type(dlg.Password, "secret");
    EXPECT_EQ(dlg.Password->text(), "SECRET");
    // Return is pressed in the edit itself, with no button focused: it must do what a click on OK
    // does.
    QTest::keyClick(dlg.Password, Qt::Key_Return);
  });
  EXPECT_EQ(result, ModalResult::OK);
  EXPECT_TRUE(w.test.messages.shown.empty());
}

// The count belongs to the dialog object, not to one showing: two wrong entries, a Cancel that
// does not reset them, and one more wrong entry after reopening make three, which ends in Abort.
TEST_F(PasswordDialogsTest, WrongEntriesCountAcrossShowingsAndTheThirdAborts) {
  storePassword("SECRET");
  TPasswordDlg dlg(w.state.CurrentPassword, w.services);
  ModalResult first = RunModal(dlg, [&] {
    // "SECRETS" is the right password with one letter more, so a comparison that stopped at the
    // length of the stored password would be caught here.
    for (const char* wrong : {"guess", "SECRETS"}) {
      // Cleared by hand, so that this test does not depend on the wrong entry being selected after
      // the message.
      dlg.Password->clear();
      type(dlg.Password, wrong);
      dlg.OKBtn->click();
      EXPECT_TRUE(dlg.isVisible()) << "a wrong entry keeps the dialog open";
      EXPECT_EQ(dlg.modalResult(), ModalResult::None);
    }
    dlg.CancelBtn->click();
  });
  EXPECT_EQ(first, ModalResult::Cancel);
  // ASSERT, because the elements are indexed next: with an empty list the following lines would
  // read past its end.
  ASSERT_EQ(w.test.messages.shown.size(), 2u);
  EXPECT_EQ(w.test.messages.shown[0].text, "Invalid Password.");
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(w.test.messages.shown[0].buttons, kButtonRetry);

  // The same object is shown again without typing. "SECRETS" is still in the edit, so the single
  // click on OK is the third wrong entry.
  ModalResult second = RunModal(dlg, [&] {
    EXPECT_EQ(dlg.Password->text(), "SECRETS") << "the text stays between showings";
    dlg.OKBtn->click();
  });
  EXPECT_EQ(second, ModalResult::Abort);
  EXPECT_EQ(dlg.PasswordFailures, 3);

  // The right password still opens; only wrong entries end the dialog.
  ModalResult third = RunModal(dlg, [&] {
    dlg.Password->clear();
    type(dlg.Password, "secret");
    dlg.OKBtn->click();
  });
  EXPECT_EQ(third, ModalResult::OK);
}

// After a wrong password and Retry the wrong one is selected, so that the
// next try, typed as it comes, takes its place instead of following it.
TEST_F(PasswordDialogsTest, TheTryAfterAWrongPasswordTakesItsPlace) {
  storePassword("SECRET");
  TPasswordDlg dlg(w.state.CurrentPassword, w.services);
  ModalResult result = RunModal(dlg, [&] {
    // The keys go to whichever widget has the focus, not to a named edit, so they land where a
    // user's would. If the focus did not come back after the message, the second try would miss
    // the edit.
    QTest::keyClicks(QApplication::focusWidget(), "guess");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w.test.messages.texts(), std::vector<std::string>{"Invalid Password."});
    EXPECT_EQ(QApplication::focusWidget(), dlg.Password) << "the password has the focus again";
    EXPECT_EQ(dlg.Password->selectedText(), "GUESS");
    // Nothing is cleared first. Without the selection the letters would be added behind "GUESS"
    // and the text would not be "SECRET".
    QTest::keyClicks(QApplication::focusWidget(), "secret");
    EXPECT_EQ(dlg.Password->text(), "SECRET");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  EXPECT_EQ(result, ModalResult::OK);
  EXPECT_EQ(w.test.messages.shown.size(), 1u);
}

// After "Passwords do not match" both are empty and the first has the
// focus: the two are typed again from the start, by keyboard alone.
TEST_F(PasswordDialogsTest, AfterPasswordsThatDoNotMatchBothAreTypedAgainFromTheFirst) {
  storePassword("OLD");
  TPasswordChange change(PasswordRecordOf(w.state), w.services);
  ModalResult result = RunModal(change, [&] {
    // "\t" and "\r" stand for the Tab and Return keys, the other entries are typed as text. The
    // focused widget is looked up anew for each entry, so "new two" reaches the second field only
    // if Tab moved the focus there.
    for (const char* typed : {"new one", "\t", "new two", "\r"}) {
      if (typed[0] == '\t') QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      else if (typed[0] == '\r') QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      else QTest::keyClicks(QApplication::focusWidget(), typed);
    }
    ASSERT_EQ(w.test.messages.texts(), std::vector<std::string>{"Passwords do not match.  Enter them again."});
    EXPECT_TRUE(change.isVisible());
    EXPECT_EQ(change.PasswordFirst->text(), "");
    EXPECT_EQ(change.PassWordRetry->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), change.PasswordFirst) << "the first has the focus";
    // The second round starts with no click, clearing or setFocus: it works only if the dialog
    // itself emptied both fields and put the focus on the first.
    QTest::keyClicks(QApplication::focusWidget(), "new one");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "new one");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  EXPECT_EQ(result, ModalResult::OK);
  EXPECT_TRUE(w.state.CurrentPassword.matches("NEW ONE"));
  EXPECT_TRUE(passwordAtNextStart().matches("NEW ONE"));
}

// The labels' access keys take the keyboard to their fields; a screen
// reader reads the labels' texts without the "&".
TEST_F(PasswordDialogsTest, TheLabelsAccessKeysReachTheirFields) {
  TPasswordDlg dlg(w.state.CurrentPassword, w.services);
  RunModal(dlg, [&] {
    // The edit has the focus when the window opens, so the focus is moved away first; otherwise
    // the access key would seem to work even if it did nothing.
    dlg.OKBtn->setFocus();
    QTest::keyClick(&dlg, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dlg.Password);
    dlg.CancelBtn->click();
  });
  EXPECT_EQ(dlg.Password->accessibleName(), "Enter password:");
  EXPECT_EQ(dlg.Label1->accessibleName(), "Enter password:");
  TPasswordChange change(PasswordRecordOf(w.state), w.services);
  RunModal(change, [&] {
    // V comes before N because the first field has the focus on opening: going to the second and
    // then back makes both keys show a visible move.
    QTest::keyClick(&change, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), change.PassWordRetry);
    QTest::keyClick(&change, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), change.PasswordFirst);
    change.CancelBtn->click();
  });
  EXPECT_EQ(change.PasswordFirst->accessibleName(), "New password:");
  EXPECT_EQ(change.PassWordRetry->accessibleName(), "Verify new password:");
}

// The launcher's password window names the command the password will
// start, as plain text on its own two lines; for the editor or the
// uninstall it names none.
TEST_F(PasswordDialogsTest, TheLaunchersPasswordWindowNamesWhatItWillStart) {
  w.progmanIni({"[Settings]", "SaveSettings=0", "[Groups]"});
  struct Case {
    std::vector<std::string> arguments;
    const char* shown;  // nullptr: no program named
  } cases[] = {
      {{"dosbox", "-conf", "lab.conf"}, "dosbox -conf lab.conf"},
      {{"touch", "launched with blank"}, "touch \"launched with blank\""},
      {{"<b>bold</b>", "&x"}, "<b>bold</b> &x"},
      // A right-to-left override, which would show "exe.txt" as "txt.exe".
      {{"run\xE2\x80\xAEtxt.exe"}, "run\\u202etxt.exe"},
      {{"-uninstall"}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // Replaced whole, so that nothing from the case before is carried over. This also empties the
    // two paths, which are therefore set again.
    w.state = ProgramState{};
    w.state.ProgramFile = w.programFile();
    w.state.ProgramDir = w.root.file("PMWARDEN/");
    // The arguments must be in the state before the windows are created, since the password window
    // names its program from them at that point.
    w.state.Arguments = c.arguments;
    ProgramWindows windows;
    CreateProgramWindows(windows, w.state, w.services);
    TPasswordDlg& dlg = *windows.passwordDlg();
    EXPECT_EQ(dlg.windowTitle(), "Password ");
    EXPECT_EQ(dlg.Label1->text(), "&Enter password:");
    if (!c.shown) {
      EXPECT_EQ(dlg.ProgramName, nullptr);
      EXPECT_EQ(dlg.size(), QSize(284, 112));
      // Destroyed here as well, because `continue` skips the call at the end of the loop and the
      // next case replaces the state.
      windows.destroy();
      continue;
    }
    ASSERT_NE(dlg.ProgramName, nullptr);
    RunModal(dlg, [&] {
      EXPECT_TRUE(dlg.ProgramLabel->isVisible());
      EXPECT_EQ(dlg.ProgramLabel->text(), "Program to start:");
      EXPECT_EQ(dlg.ProgramName->text(), c.shown);
      EXPECT_EQ(dlg.ProgramName->textFormat(), Qt::PlainText);
      EXPECT_EQ(dlg.ProgramName->accessibleName(), c.shown);
      EXPECT_EQ(QApplication::focusWidget(), dlg.Password);
      // Every control below the two lines and inside the window.
      for (QWidget* control : std::initializer_list<QWidget*>{dlg.Label1, dlg.Password, dlg.OKBtn, dlg.CancelBtn}) {
        EXPECT_GE(control->y(), dlg.ProgramName->geometry().bottom()) << control->objectName().toStdString();
        EXPECT_TRUE(dlg.rect().contains(control->geometry())) << control->objectName().toStdString();
      }
      dlg.CancelBtn->click();
    });
    windows.destroy();
  }
}

// A command too long for its line keeps its start and its end, the whole
// in its tooltip and for screen readers.
TEST_F(PasswordDialogsTest, ALongCommandIsShortenedInItsMiddle) {
  TPasswordDlg dlg(w.state.CurrentPassword, w.services);
  // The source writes four backslashes for two, so the text itself has two between the folder
  // names, within quotation marks that are part of the command.
  const std::string whole =
      "wine \"C:\\\\Program Files\\\\Microsoft Reference Library\\\\Encarta 97 Encyclopedia\\\\encarta.exe\"";
  // Must come before ProgramName is used: a password window that names no program has a null
  // pointer there.
  dlg.NameProgramToStart(whole);
  const QString shown = dlg.ProgramName->text();
  EXPECT_NE(shown.toStdString(), whole);
  EXPECT_TRUE(shown.startsWith("wine \"C:")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("encarta.exe\"")) << shown.toStdString();
  EXPECT_NE(shown.indexOf(QChar(0x2026)), -1) << "the cut is marked: " << shown.toStdString();
  // Measured with the label's own font, so the check holds whatever font the test machine supplies
  // and does not rest on a fixed number of letters.
  EXPECT_LE(dlg.ProgramName->fontMetrics().horizontalAdvance(shown), dlg.ProgramName->width());
  EXPECT_EQ(dlg.ProgramName->toolTip().toStdString(), whole);
  EXPECT_EQ(dlg.ProgramName->accessibleName().toStdString(), whole);
}

// Two rounds in one showing: different entries must give the message and keep the dialog open,
// equal ones must close it with OK. The single message expected afterwards shows that the second
// round gave none.
TEST_F(PasswordDialogsTest, ChangeStoresTheNewPasswordForThisRunAndTheNext) {
  storePassword("OLD");
  TPasswordChange change(PasswordRecordOf(w.state), w.services);
  EXPECT_EQ(change.windowTitle(), "Change Password");
  EXPECT_EQ(change.PasswordFirst->maxLength(), 10);
  EXPECT_EQ(change.PassWordRetry->maxLength(), 10);
  ModalResult result = RunModal(change, [&] {
    EXPECT_EQ(QApplication::focusWidget(), change.PasswordFirst);
    type(change.PasswordFirst, "new one");
    type(change.PassWordRetry, "new two");
    change.OKBtn->click();
    EXPECT_TRUE(change.isVisible()) << "different entries keep the dialog open";
    change.ClearPwd();  // as the dialog's activation after the box does
    EXPECT_TRUE(change.PasswordFirst->text().isEmpty() && change.PassWordRetry->text().isEmpty());
    type(change.PasswordFirst, "new one");
    type(change.PassWordRetry, "new one");
    change.OKBtn->click();
  });
  EXPECT_EQ(result, ModalResult::OK);
  ASSERT_EQ(w.test.messages.texts(),
            std::vector<std::string>{"Passwords do not match.  Enter them again."});
  EXPECT_EQ(w.test.messages.shown[0].kind, MessageKind::Error);
  EXPECT_TRUE(w.state.CurrentPassword.matches("NEW ONE"));
  // Checked apart from the password in force: a change that reached only the running program would
  // pass the line above and be lost at the next start.
  EXPECT_TRUE(passwordAtNextStart().matches("NEW ONE"));
  EXPECT_TRUE(passwordAtNextStart().usesVerifier()) << "never stored in the clear";
}

// The record cannot keep a trailing blank, but the run holds the new
// password as typed: with the blank it opens until the next start, and
// without it only from then on.
TEST_F(PasswordDialogsTest, ANewPasswordKeepsItsTrailingBlankUntilTheNextStart) {
  storePassword("OLD");
  TPasswordChange change(PasswordRecordOf(w.state), w.services);
  ModalResult result = RunModal(change, [&] {
    type(change.PasswordFirst, "new ");
    type(change.PassWordRetry, "new ");
    change.OKBtn->click();
  });
  ASSERT_EQ(result, ModalResult::OK);
  // Built after the change, so it asks for the password now in force, "NEW " with its blank.
  // Typing "new" gives "NEW", which must be refused, and "new " must open.
  TPasswordDlg gate(w.state.CurrentPassword, w.services);
  EXPECT_EQ(RunModal(gate, [&] {
              type(gate.Password, "new");
              gate.OKBtn->click();
              EXPECT_EQ(gate.modalResult(), ModalResult::None) << "opened without the blank";
              type(gate.Password, "new ");  // in place of the wrong try
              gate.OKBtn->click();
            }),
            ModalResult::OK);
  EXPECT_EQ(w.test.messages.texts(), std::vector<std::string>{"Invalid Password."});
  EXPECT_TRUE(passwordAtNextStart().matches("NEW"));
  EXPECT_FALSE(passwordAtNextStart().matches("NEW "));
}

// One object is shown twice, so empty fields can only come from the opening itself. The password
// window differs here: it keeps its text between showings.
TEST_F(PasswordDialogsTest, ChangeDialogOpensEmptyEveryTime) {
  TPasswordChange change(PasswordRecordOf(w.state), w.services);
  RunModal(change, [&] {
    type(change.PasswordFirst, "abc");
    type(change.PassWordRetry, "abd");
    change.CancelBtn->click();
  });
  RunModal(change, [&] {
    EXPECT_TRUE(change.PasswordFirst->text().isEmpty());
    EXPECT_TRUE(change.PassWordRetry->text().isEmpty());
    change.CancelBtn->click();
  });
}

// The fields open empty, so a click on OK alone enters two equal, empty passwords. They count as a
// valid change, and no message box stands in the way.
TEST_F(PasswordDialogsTest, TwoEmptyEntriesRemoveThePassword) {
  storePassword("OLD");
  TPasswordChange change(PasswordRecordOf(w.state), w.services);
  EXPECT_EQ(RunModal(change, [&] { change.OKBtn->click(); }), ModalResult::OK);
  EXPECT_TRUE(w.state.CurrentPassword.empty());
  EXPECT_TRUE(passwordAtNextStart().empty());
}

TEST_F(PasswordDialogsTest, CancelledChangeLeavesRecordAndPasswordUntouched) {
  storePassword("OLD");
  // Taken after storePassword, which itself writes the file. The whole file is compared, so a
  // change outside the password field would show too.
  std::string before = test::ReadHostFile(w.programFile());
  TPasswordChange change(PasswordRecordOf(w.state), w.services);
  ModalResult result = RunModal(change, [&] {
    // The two entries match, so OK would have stored them: it is Escape alone that keeps the old
    // password.
    type(change.PasswordFirst, "new");
    type(change.PassWordRetry, "new");
    QTest::keyClick(&change, Qt::Key_Escape);
  });
  EXPECT_EQ(result, ModalResult::Cancel);
  EXPECT_EQ(test::ReadHostFile(w.programFile()), before);
  EXPECT_TRUE(w.state.CurrentPassword.matches("OLD"));
  EXPECT_TRUE(w.test.messages.shown.empty());
}

// Each round makes one file operation fail during the change. The faulty file system is given only
// to the dialog; the password is stored beforehand through the working one, and the program file
// must be byte for byte the same after every round.
TEST_F(PasswordDialogsTest, FailedRecordWriteWarnsAndKeepsTheOldPassword) {
  storePassword("OLD");
  std::string before = test::ReadHostFile(w.programFile());
  for (const char* failing : {"rename", "write", "open"}) {
    SCOPED_TRACE(failing);
    test::FaultyFileSystem faulty(w.fs);
    faulty.failOn(failing);
    // New services for each round, so the list of messages starts empty and exactly one warning
    // can be expected.
    test::TestServices t(faulty);
    t.env = w.test.env;
    Services services = t.services();
    TPasswordChange change(PasswordRecordOf(w.state), services);
    ModalResult result = RunModal(change, [&] {
      type(change.PasswordFirst, "new");
      type(change.PassWordRetry, "new");
      change.OKBtn->click();
    });
    // The dialog closes with OK even though nothing was stored, so the modal result does not tell
    // a caller whether the password changed; the warning does.
    EXPECT_EQ(result, ModalResult::OK);
    // Makes sure the chosen operation was really reached. Without this, a round whose failure
    // never came about would be testing an ordinary change.
    ASSERT_TRUE(faulty.injected());
    ASSERT_EQ(t.messages.texts(), std::vector<std::string>{
                                      "Unable to change password.  Original password can still be used."});
    EXPECT_EQ(t.messages.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(t.messages.shown[0].buttons, kButtonOK);
    // The password in force must not run ahead of the record: otherwise "NEW" would open until the
    // program ends and "OLD" again from the next start.
    EXPECT_TRUE(w.state.CurrentPassword.matches("OLD"));
    EXPECT_FALSE(w.state.CurrentPassword.matches("NEW"));
    EXPECT_EQ(test::ReadHostFile(w.programFile()), before);
  }
}

// A password of an earlier version, kept in the clear: given right once,
// it is a verifier in the record; a wrong one leaves the record as it was.
TEST_F(PasswordDialogsTest, PasswordOfAnEarlierVersionIsStoredAsAVerifierOnceGiven) {
  SettingsRecord record{};
  ASSERT_EQ(ReadSettingsRecord(record, place(), w.fs), RecordOutcome::Read);
  // The field is built by hand in its earlier form and copied over the password field alone; the
  // rest of the record stays as it was read.
  const std::string field = ScrambleText("SECRET", kPasswordFieldLength);
  std::copy(field.begin(), field.end(), record.begin() + kPasswordFieldOffset);
  ASSERT_TRUE(WriteSettingsRecord(record, w.programFile(), w.fs));
  w.state.CurrentPassword = PasswordFromRecord(record);
  // Secures the starting point: if this password were already a verifier, the conversion checked
  // below would prove nothing.
  ASSERT_TRUE(w.state.CurrentPassword.keptInClear());

  // The record's place is passed as well, which the other tests leave out when they construct this
  // dialog directly: here it has a record to rewrite once the right password is given.
  TPasswordDlg dlg(w.state.CurrentPassword, w.services, place());
  RunModal(dlg, [&] {
    type(dlg.Password, "wrong");
    dlg.OKBtn->click();
    // Read while the dialog is still open, between the wrong and the right entry, because
    // afterwards the conversion would hide whether the wrong one had already caused it.
    EXPECT_FALSE(passwordAtNextStart().usesVerifier());
    dlg.Password->clear();
    type(dlg.Password, "secret");
    dlg.OKBtn->click();
  });
  EXPECT_EQ(dlg.modalResult(), ModalResult::OK);
  Password next = passwordAtNextStart();
  EXPECT_TRUE(next.usesVerifier());
  EXPECT_TRUE(next.matches("SECRET"));
  EXPECT_FALSE(next.matches("WRONG"));
}

TEST_F(PasswordDialogsTest, AWrongPasswordIsRecordedWithoutWhatWasTyped) {
  // Started as the program starts: the dialog the windows open records in
  // the installation start-up checked.
  w.progmanIni({"[Settings]", "SaveSettings=0", "[Groups]"});
  w.load();
  ASSERT_TRUE(w.state.StartupFailure.empty()) << w.state.StartupFailure;
  // Stored after the load has set up the state and before the windows are created, so that the
  // window opened below asks for this password.
  storePassword("SECRET");
  ProgramWindows windows;
  CreateProgramWindows(windows, w.state, w.services);
  TPasswordDlg& dlg = *windows.passwordDlg();
  RunModal(dlg, [&] {
    type(dlg.Password, "guess");
    dlg.OKBtn->click();
    dlg.Password->clear();
    type(dlg.Password, "secret");
    dlg.OKBtn->click();
  });
  const std::string record = w.root.read("WINDOWS/PMWARDEN.BAK/CHANGES.LOG");
  // Each entry ends in a newline, so counting them counts the entries: one wrong and one right
  // password must leave one, for the wrong one.
  ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
  // Only this part of the line is looked for, which leaves open what stands before and after it.
  // The user id is taken from the running process, as it differs between machines.
  EXPECT_NE(record.find("\"event\": \"refused-password\", \"program\": \"pmwarden\", "
                        "\"command\": \"password\", \"uid\": " + std::to_string(::getuid())),
            std::string::npos)
      << record;
  ASSERT_EQ(w.test.log.lines.size(), 1u);
  EXPECT_EQ(w.test.log.lines[0].kind, SystemLogKind::RefusedPassword);
  // rfind with position 0 can match only at the start, so this checks how the text begins and
  // leaves the rest, which depends on the user, open.
  EXPECT_EQ(w.test.log.lines[0].text.rfind("refused password: pmwarden password by ", 0), 0u);
  // The wrong entry is looked for both as typed and in the capitals the edit makes of it, and the
  // right password too, since neither log may give away either.
  for (const char* typed : {"GUESS", "guess", "SECRET"}) {
    EXPECT_EQ(record.find(typed), std::string::npos) << typed;
    EXPECT_EQ(w.test.log.lines[0].text.find(typed), std::string::npos) << typed;
  }
  windows.destroy();
}

}  // namespace
}  // namespace pmw
