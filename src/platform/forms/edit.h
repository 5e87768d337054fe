// A one-line edit with the options of the system's edits: letters typed
// become upper case (only a-z, as the system upper-cases), a password
// character shown for every character, and a length limit (0 = none).
#pragma once

#include <QLineEdit>
#include <string>

namespace pmw::forms {

class Edit : public QLineEdit {
 public:
  explicit Edit(QWidget* parent);

  void setUpperCase(bool on) { upperCase_ = on; }
  void setPasswordChar(char c);
  void setLengthLimit(int characters);

  // The text as the system's bytes, and back.
  std::string bytes() const;
  void setBytes(const std::string& text);

 private:
  void upperCaseTyped();
  bool upperCase_ = false;
};

}  // namespace pmw::forms
