// Asking pmwarden-chkpwd, the helper installed beside the programs, about
// a password this account cannot read: in the packages the file holding
// the record is readable by root and PMWarden's group alone, and the
// helper, setgid to that group, answers yes or no (waiting after a wrong
// guess). Where the record is readable (a build tree, a copy of one's
// own) the programs read it themselves and never ask.
#pragma once

#include <string>
#include <string_view>

#include "access/password.h"
#include "access/settings_record.h"

namespace pmw {

// The helper's name in the program's folder.
constexpr const char kPasswordHelperName[] = "pmwarden-chkpwd";

// What the helper answers on standard output, one word and a line end.
// A check: "yes" (exit 0) or "no" (exit 1); --state: "none", "verifier"
// or "in-clear" (exit 0), the way the record keeps the password. Any
// other exit (2) is no answer, with the reason on standard error.
enum class HelperAnswer { Right, Wrong, Unanswered };

// Runs `helper` with `typed` on its standard input: Right or Wrong as it
// answers, Unanswered with the reason when it gives no answer.
HelperAnswer AskPasswordHelper(const std::string& helper, std::string_view typed, std::string* why);

// How the record that the helper reads keeps the password. False with the
// reason when it gives no answer.
bool AskStoredPasswordKind(const std::string& helper, StoredPasswordKind* kind, std::string* why);

// For LoadPassword's callers, when the record could not be read: when
// this account may not read it and the helper is beside the program,
// `password` becomes the helper's (none when the helper says none is
// set) and the result is true. False otherwise; *why is then set when the
// helper was asked and gave no answer.
bool LoadPasswordThroughHelper(Password& password, const RecordPlace& place, std::string* why);

}  // namespace pmw
