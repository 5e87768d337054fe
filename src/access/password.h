// The password in force. A stored password is kept as a salted Argon2id
// verifier, so the clear text exists only while a user types it; records
// of earlier versions hold a scrambled clear text, which is still honoured.
#pragma once

#include <string>
#include <string_view>

namespace pmw {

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

  // True when no password is set: nothing is asked.
  bool empty() const { return kind_ == Kind::None || (kind_ == Kind::Clear && clear_.empty()); }
  bool usesVerifier() const { return kind_ == Kind::Verifier; }
  // Byte-for-byte comparison with what was typed.
  bool matches(std::string_view typed) const;

 private:
  enum class Kind { None, Clear, Verifier };
  Kind kind_ = Kind::None;
  std::string clear_;
  std::string verifier_;
};

// A salted Argon2id verifier of `clear` ("$argon2id$..."), "" on failure.
std::string MakePasswordVerifier(std::string_view clear);

}  // namespace pmw
