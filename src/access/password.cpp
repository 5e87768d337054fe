/*
 * Keeps the password in force as one of four kinds, which the factories set and on which matches
 * and sealKey branch. A typed text is compared here, verified against its Argon2id string or
 * handed to the helper. The key from sealKey goes to SealOf, where an empty key gives an empty
 * seal.
 */
#include "access/password.h"

#include <sodium.h>

#include "access/password_helper.h"

namespace pmw {

namespace {
bool sodiumReady() {
  // sodium_init gives 1 when the library is already initialised, so just a negative result is a
  // failure; it is kept for the run.
  static const bool ready = sodium_init() >= 0;
  return ready;
}
}  // namespace

Password::~Password() {
  if (!clear_.empty()) sodium_memzero(clear_.data(), clear_.size());
}

Password Password::FromClearText(std::string text) {
  Password p;
  p.kind_ = Kind::Clear;
  p.clear_ = std::move(text);
  return p;
}

Password Password::FromVerifier(std::string verifier) {
  Password p;
  p.kind_ = Kind::Verifier;
  p.verifier_ = std::move(verifier);
  return p;
}

Password Password::CheckedByHelper(std::string helper, StoredPasswordKind kind) {
  Password p;
  p.kind_ = Kind::Helper;
  p.helper_ = std::move(helper);
  p.helperKind_ = kind;
  return p;
}

std::string Password::sealKey() const {
  if (kind_ == Kind::Helper || !sodiumReady()) return "";
  // The verifier holds its own salt: a key a password of another record
  // does not give.
  std::string material = "PMWarden kept state seal\n";
  // With Kind::None the label alone is hashed, so a key still comes out.
  material += kind_ == Kind::Verifier ? verifier_ : kind_ == Kind::Clear ? clear_ : std::string();
  std::string key(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(key.data()), key.size(),
                     reinterpret_cast<const unsigned char*>(material.data()), material.size(), nullptr, 0);
  sodium_memzero(material.data(), material.size());
  return key;
}

std::string SealOf(const std::string& key, std::string_view text) {
  // Without a key crypto_generichash is a plain hash, which anyone could compute.
  if (key.empty() || !sodiumReady()) return "";
  unsigned char mac[crypto_generichash_BYTES];
  crypto_generichash(mac, sizeof mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : mac) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

bool Password::matches(std::string_view typed, std::string* why) const {
  switch (kind_) {
    case Kind::None: return typed.empty();
    case Kind::Clear:
      // Lengths first: sodium_memcmp takes one length for both sides.
      return typed.size() == clear_.size() &&
             (typed.empty() || sodium_memcmp(typed.data(), clear_.data(), typed.size()) == 0);
    case Kind::Verifier:
      return sodiumReady() &&
             crypto_pwhash_str_verify(verifier_.c_str(), typed.data(), typed.size()) == 0;
    case Kind::Helper: {
      std::string reason;
      HelperAnswer answer = AskPasswordHelper(helper_, typed, &reason);
      // Empty after a right or wrong answer, which lets TPasswordDlg tell a wrong password, which
      // it records, from a check that failed.
      if (why) *why = reason;
      return answer == HelperAnswer::Right;
    }
  }
  return false;
}

std::string MakePasswordVerifier(std::string_view clear) {
  if (!sodiumReady()) return "";
  char out[crypto_pwhash_STRBYTES];
  // Each call draws a new salt, so equal passwords give different verifiers; it fails when the
  // memory cannot be had.
  if (crypto_pwhash_str_alg(out, clear.data(), clear.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return "";
  return std::string(out);
}

}  // namespace pmw
