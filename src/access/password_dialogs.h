// The two password windows. TPasswordDlg asks for the password and counts
// wrong entries over the whole run: the third and every later one closes
// it with Abort. TPasswordChange takes a new password twice and stores it
// in the settings record; the password in force changes only when the
// record has been written.
#pragma once

#include <QLabel>
#include <cstdint>

#include <optional>
#include <string>

#include "access/password.h"
#include "access/settings_record.h"
#include "platform/forms/buttons.h"
#include "platform/forms/edit.h"
#include "platform/forms/form.h"

namespace pmw {

// What the password change works on: the password in force, and the
// program's own file, whose settings record keeps it.
struct PasswordRecord {
  Password& current;
  const std::string& programDir;
  const std::string& programFile;
};

class TPasswordDlg : public forms::Form {
 public:
  // `record`: where the password in force is kept, so that one of an
  // earlier version is stored again as a verifier once it is given.
  TPasswordDlg(const pmw::Password& current, Services& services,
               std::optional<RecordPlace> record = std::nullopt);

  QLabel* Label1;
  forms::Edit* Password;
  forms::BitBtn* OKBtn;
  forms::BitBtn* CancelBtn;
  // Above the password, when the launcher asks for it: what it will start.
  QLabel* ProgramLabel = nullptr;
  QLabel* ProgramName = nullptr;

  int16_t PasswordFailures = 0;
  // The Windows directory, once start-up has checked it, whose record
  // keeps each wrong password too ("" for the system log alone).
  std::string WindowsDir;

  void Reset();
  void OKBtnClick();
  // Names the command the password will start (host text, UTF-8, as
  // ShownCommandLine gives it) on two lines above the password: whole in
  // its tooltip and for screen readers, its middle left out where the
  // line is too short.
  void NameProgramToStart(const std::string& commandLine);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const pmw::Password& current_;
  std::optional<RecordPlace> record_;
};

class TPasswordChange : public forms::Form {
 public:
  TPasswordChange(PasswordRecord record, Services& services);

  QLabel* Label1;
  forms::Edit* PasswordFirst;
  QLabel* Label2;
  forms::Edit* PassWordRetry;
  forms::BitBtn* OKBtn;
  forms::BitBtn* CancelBtn;

  void ClearPwd();
  void OKBtnClick();

 protected:
  void activated() override { ClearPwd(); }
  void showEvent(QShowEvent* event) override;

 private:
  PasswordRecord record_;
};

}  // namespace pmw
