// The password in force. A stored password is kept as a salted Argon2id
// verifier, so the clear text exists only while a user types it; records
// of earlier versions hold a scrambled clear text, which is still honoured
// (and stored again as a verifier once it is given). An account that may
// not read the record has the helper beside the program check it.
#pragma once

#include <string>
#include <string_view>

namespace pmw {

// How a settings record keeps its password.
enum class StoredPasswordKind {
  None,      // no password is set
  Verifier,  // a salted Argon2id verifier
  InClear,   // scrambled, as earlier versions kept it: anyone who reads it has it
};

class Password {
 public:
  Password() = default;  // no password
  Password(const Password&) = default;
  Password& operator=(const Password&) = default;
  ~Password();

  // A clear password: from a record of an earlier version, or one set in
  // this run (held as typed, trailing blanks and all, until the run ends).
  static Password FromClearText(std::string text);
  // A verifier string made by MakePasswordVerifier.
  static Password FromVerifier(std::string verifier);
  // A password set in a record this account may not read: `helper`
  // (pmwarden-chkpwd) checks each one typed; `kind` is how it is kept.
  static Password CheckedByHelper(std::string helper, StoredPasswordKind kind);

  // True when no password is set: nothing is asked.
  bool empty() const { return kind_ == Kind::None || (kind_ == Kind::Clear && clear_.empty()); }
  bool usesVerifier() const { return kind_ == Kind::Verifier; }
  bool checkedByHelper() const { return kind_ == Kind::Helper; }
  // A password that the record keeps as earlier versions did (readable by
  // whoever reads the record), to be stored again as a verifier.
  bool keptInClear() const {
    return (kind_ == Kind::Clear && !clear_.empty()) ||
           (kind_ == Kind::Helper && helperKind_ == StoredPasswordKind::InClear);
  }
  // Byte-for-byte comparison with what was typed. With the helper, a wrong
  // one costs its wait; *why says why when the helper gave no answer.
  bool matches(std::string_view typed, std::string* why = nullptr) const;
  // The key that seals what a holder of the password leaves for a running
  // watch (the kept state): made from the verifier (or the clear text of
  // an earlier version's record, or nothing when no password is set), so
  // that only those who may read the record can make or check a seal, and
  // nothing in a seal helps to guess the password. Empty when the record
  // cannot be read here (the helper checks the password).
  std::string sealKey() const;

 private:
  enum class Kind { None, Clear, Verifier, Helper };
  Kind kind_ = Kind::None;
  std::string clear_;
  std::string verifier_;
  std::string helper_;
  StoredPasswordKind helperKind_ = StoredPasswordKind::None;
};

// A seal of `text` under a key from Password::sealKey, as hexadecimal;
// "" without a key.
std::string SealOf(const std::string& key, std::string_view text);

// A salted Argon2id verifier of `clear` ("$argon2id$..."), "" on failure.
std::string MakePasswordVerifier(std::string_view clear);

}  // namespace pmw
