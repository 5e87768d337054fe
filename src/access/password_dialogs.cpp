#include "access/password_dialogs.h"

#include <cstdio>

#include "platform/acting_user.h"

#include "access/settings_record.h"
#include "platform/text.h"
#include "progman/change_record.h"

namespace pmw {

namespace {

constexpr const char kInvalidPassword[] = "Invalid Password.";
constexpr const char kPasswordsDiffer[] = "Passwords do not match.  Enter them again.";
constexpr const char kChangeFailed[] =
    "Unable to change password.  Original password can still be used.";

forms::Edit* passwordEdit(QWidget* parent, int lengthLimit) {
  auto* edit = new forms::Edit(parent);
  edit->setUpperCase(true);
  edit->setPasswordChar('*');
  edit->setLengthLimit(lengthLimit);
  return edit;
}

}  // namespace

using forms::place;

TPasswordDlg::TPasswordDlg(const pmw::Password& current, Services& services,
                           std::optional<RecordPlace> record)
    : Form(services), current_(current), record_(std::move(record)) {
  setUp("PasswordDlg", QStringLiteral("Password "), 3);
  setClientSize(284, 112);

  Label1 = place(new QLabel(QStringLiteral("&Enter password:"), this), "Label1", 16, 14, 252, 16);
  Password = place(passwordEdit(this, 0), "Password", 16, 34, 252, 22);
  Label1->setBuddy(Password);
  forms::describe(Label1, Label1->text());
  forms::describe(Password, Label1->accessibleName());
  OKBtn = place(new forms::BitBtn(forms::ButtonKind::OK, this, this), "OKBtn", 108, 72, 77, 27);
  CancelBtn =
      place(new forms::BitBtn(forms::ButtonKind::Cancel, this, this), "CancelBtn", 191, 72, 77, 27);
  OKBtn->onClick = [this] { OKBtnClick(); };
  setAccessibleDescription(Label1->accessibleName());

  dispatch([this] { Reset(); });
}

void TPasswordDlg::Reset() { PasswordFailures = 0; }

void TPasswordDlg::showEvent(QShowEvent* event) {
  Form::showEvent(event);
  centreOnScreen();
  Password->setFocus();
}

void TPasswordDlg::OKBtnClick() {
  const std::string typed = Password->bytes();
  std::string unanswered;
  if (current_.matches(typed, &unanswered)) {
    // A password of an earlier version is stored again as a verifier
    // where the record can be written (root's, as for Change Password).
    if (current_.keptInClear() && !current_.checkedByHelper() && record_) {
      RootRights programFile;
      StoreGivenPasswordAsVerifier(RecordPlace{record_->programDir, record_->programFile},
                                   services().files, typed, nullptr);
    }
    return;
  }
  if (!unanswered.empty())
    std::fprintf(stderr, "PMWarden: the password cannot be checked: %s\n", unanswered.c_str());
  else if (std::string why;
           !RecordRefusedPassword("pmwarden", "password", WindowsDir, services().files, services().log, &why))
    std::fprintf(stderr, "PMWarden: the wrong password could not be recorded: %s\n",
                 EscapeControlCharacters(why).c_str());
  ShowMessage(services().messages, MessageKind::Error, kInvalidPassword, kButtonRetry);
  setModalResult(ModalResult::None);
  ++PasswordFailures;
  if (PasswordFailures > 2) {
    setModalResult(ModalResult::Abort);
    return;
  }
  // The next try replaces the wrong one rather than being added to it,
  // which the stars would hide.
  Password->setFocus();
  Password->selectAll();
}

void TPasswordDlg::NameProgramToStart(const std::string& commandLine) {
  // Outside input, shown as plain text: no markup, and no character that
  // turns the line's direction, hides itself or breaks the line
  // (ShownCommandLine has escaped the control characters already).
  QString whole;
  for (const QChar c : QString::fromUtf8(commandLine)) {
    const QChar::Category kind = c.category();
    if (kind == QChar::Other_Format || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
      whole += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else
      whole += c;
  }
  if (!ProgramLabel) {
    ProgramLabel = place(new QLabel(QStringLiteral("Program to start:"), this), "ProgramLabel", 16, 14, 252, 16);
    ProgramName = place(new QLabel(this), "ProgramName", 16, 32, 252, 16);
    ProgramName->setTextFormat(Qt::PlainText);
    QFont bold = ProgramName->font();
    bold.setBold(true);
    ProgramName->setFont(bold);
    // The password and the buttons move down below the two lines.
    for (QWidget* below : std::initializer_list<QWidget*>{Label1, Password, OKBtn, CancelBtn})
      below->move(below->x(), below->y() + 42);
    setClientSize(284, 154);
  }
  ProgramName->setText(ProgramName->fontMetrics().elidedText(whole, Qt::ElideMiddle, ProgramName->width()));
  ProgramName->setToolTip(whole);
  // Its "&" is a character of the command, not an access key.
  ProgramName->setAccessibleName(whole);
  // Said as the window opens, before it asks for the password.
  setAccessibleDescription(ProgramLabel->text() + QLatin1Char(' ') + whole + QLatin1Char(' ') +
                           Label1->accessibleName());
}

TPasswordChange::TPasswordChange(PasswordRecord record, Services& services)
    : Form(services), record_(record) {
  setUp("PasswordChange", QStringLiteral("Change Password"), 2);
  setClientSize(284, 160);

  Label1 = place(new QLabel(QStringLiteral("&New password:"), this), "Label1", 16, 14, 252, 16);
  PasswordFirst = place(passwordEdit(this, 10), "PasswordFirst", 16, 34, 252, 22);
  Label2 =
      place(new QLabel(QStringLiteral("&Verify new password:"), this), "Label2", 16, 64, 252, 16);
  PassWordRetry = place(passwordEdit(this, 10), "PassWordRetry", 16, 84, 252, 22);
  Label1->setBuddy(PasswordFirst);
  Label2->setBuddy(PassWordRetry);
  forms::describe(Label1, Label1->text());
  forms::describe(Label2, Label2->text());
  forms::describe(PasswordFirst, Label1->accessibleName(), QStringLiteral("At most 10 characters"));
  forms::describe(PassWordRetry, Label2->accessibleName(), QStringLiteral("The new password once more"));
  OKBtn = place(new forms::BitBtn(forms::ButtonKind::OK, this, this), "OKBtn", 108, 120, 77, 27);
  CancelBtn = place(new forms::BitBtn(forms::ButtonKind::Cancel, this, this), "CancelBtn", 191,
                    120, 77, 27);
  OKBtn->onClick = [this] { OKBtnClick(); };
}

void TPasswordChange::showEvent(QShowEvent* event) {
  Form::showEvent(event);
  centreOnScreen();
  PasswordFirst->setFocus();
}

void TPasswordChange::ClearPwd() {
  PasswordFirst->clear();
  PassWordRetry->clear();
}

void TPasswordChange::OKBtnClick() {
  std::string first = PasswordFirst->bytes();
  if (first != PassWordRetry->bytes()) {
    ShowMessage(services().messages, MessageKind::Error, kPasswordsDiffer, kButtonRetry);
    setModalResult(ModalResult::None);
    // Both are typed again, from the first.
    ClearPwd();
    PasswordFirst->setFocus();
    return;
  }
  SettingsRecord buffer{};
  // The record lives in the program's own file: root's, also while root
  // works on a user's Windows directory with that user's rights.
  RootRights programFile;
  // From the read to the write no other program changes the record, so
  // that neither writes over the other's password and says it stored its own.
  const RecordPlace place{record_.programDir, record_.programFile};
  std::string why;
  std::unique_ptr<FileLock> lock = LockSettingsRecord(place, services().files, &why);
  if (!lock) {
    std::fprintf(stderr, "PMWarden: %s\n", why.c_str());
    ShowMessage(services().messages, MessageKind::Warning, kChangeFailed, kButtonOK);
    return;
  }
  RecordOutcome read = ReadSettingsRecord(buffer, place, services().files);
  if (read == RecordOutcome::CarriedOver) {
    ShowMessage(services().messages, MessageKind::Information, kCarriedOverText, kButtonOK);
    services().app.endNow(0);
    return;
  }
  bool stored = read == RecordOutcome::Read && StorePasswordInRecord(buffer, first) &&
                WriteSettingsRecord(buffer, record_.programFile, services().files);
  if (!stored) {
    ShowMessage(services().messages, MessageKind::Warning, kChangeFailed, kButtonOK);
    return;
  }
  record_.current = Password::FromClearText(first);
  // The program's own record belongs to no installation: the system log
  // alone keeps it.
  ChangeRecordEntry entry;
  entry.program = "pmwarden";
  entry.command = "Change Password";
  entry.outcome = first.empty() ? "password removed" : "password changed";
  RecordChange(entry, services().files, services().log, false, nullptr);
}

}  // namespace pmw
