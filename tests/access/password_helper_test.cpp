// Asking the helper: what each of its answers means to the programs, what
// it is given (the typed password as one line, no environment), and the
// password that it checks.
#include "access/password_helper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

// Each script lies in dir under the same name, so a new one replaces the last, and $(dirname "$0")
// in a script leads back to dir, where it leaves files for the test to read.
class PasswordHelperTest : public ::testing::Test {
 protected:
  // A stand-in helper: a shell script with this body.
  std::string helper(const std::string& body) {
    const std::string path = dir.write("pmwarden-chkpwd", "#!/bin/sh\n" + body + "\n");
    test::SetHostMode(path, 0755);
    return path;
  }
  TempDir dir;
};

TEST_F(PasswordHelperTest, OnlyTheHelpersTwoAnswersCount) {
  // An answer needs both the word and its exit status: yes with 0, no with 1. A mismatch or extra
  // words count as no answer. The reason is then the helper's error output if it wrote some,
  // otherwise how it ended.
  struct Case {
    const char* body;
    HelperAnswer answer;
    const char* why;
  } cases[] = {
      {"echo yes", HelperAnswer::Right, ""},
      {"echo no; exit 1", HelperAnswer::Wrong, ""},
      {"echo yes; exit 1", HelperAnswer::Unanswered, "gave no answer (exit 1)"},
      {"echo no", HelperAnswer::Unanswered, "gave no answer (exit 0)"},
      {"echo yes please", HelperAnswer::Unanswered, "gave no answer (exit 0)"},
      {"echo 'pmwarden-chkpwd: cannot read the settings record' >&2; exit 2",
       HelperAnswer::Unanswered, "pmwarden-chkpwd: cannot read the settings record"},
      {"kill -9 $$", HelperAnswer::Unanswered, "gave no answer (it was killed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string path = helper(c.body);
    std::string why;
    EXPECT_EQ(AskPasswordHelper(path, "SECRET", &why), c.answer);
    // An empty reason must match exactly; of the others only the end is compared.
    if (*c.why == 0) EXPECT_EQ(why, "");
    else EXPECT_TRUE(why.ends_with(c.why)) << why;
  }
}

TEST_F(PasswordHelperTest, HelperGetsTheTypedLineAndNoEnvironment) {
  ::setenv("PMW_TEST_CALLERS_SECRET", "token", 1);
  // cat reads until its input ends, so the helper's input must be closed after the line or this
  // script would never answer.
  const std::string path = helper("cat >\"$(dirname \"$0\")/input\"; /usr/bin/env >\"$(dirname \"$0\")/env\"; echo no; exit 1");
  EXPECT_EQ(AskPasswordHelper(path, "KEEPER", nullptr), HelperAnswer::Wrong);
  ::unsetenv("PMW_TEST_CALLERS_SECRET");
  // The line end is added by the asking side; the password was passed without one.
  EXPECT_EQ(dir.read("input"), "KEEPER\n");
  const std::string environment = dir.read("env");
  EXPECT_EQ(environment.find("PMW_TEST_CALLERS_SECRET"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("PATH="), std::string::npos) << environment;
}

TEST_F(PasswordHelperTest, HelperThatEndsWithoutReadingOrIsMissingCostsNoSignal) {
  // A long line into a helper that has already ended: no SIGPIPE here.
  const std::string path = helper("exec 0<&-; echo no; exit 1");
  // 200000 bytes are more than a pipe holds by default on Linux, so the write cannot complete once
  // the script has closed its input. The answer still counts.
  EXPECT_EQ(AskPasswordHelper(path, std::string(200000, 'A'), nullptr), HelperAnswer::Wrong);
  std::string why;
  EXPECT_EQ(AskPasswordHelper(dir.file("missing"), "A", &why), HelperAnswer::Unanswered);
  EXPECT_EQ(why, "cannot start " + dir.file("missing") + ": No such file or directory");
}

TEST_F(PasswordHelperTest, StateIsOneOfThreeWords) {
  struct Case {
    // The first three scripts print a word only when their first argument is --state, so they also
    // check how the helper is called.
    const char* body;
    bool answered;
    StoredPasswordKind kind;
  } cases[] = {
      {"[ \"$1\" = --state ] && echo none", true, StoredPasswordKind::None},
      {"[ \"$1\" = --state ] && echo verifier", true, StoredPasswordKind::Verifier},
      {"[ \"$1\" = --state ] && echo in-clear", true, StoredPasswordKind::InClear},
      {"echo verifier; exit 2", false, StoredPasswordKind::None},
      {"echo clear", false, StoredPasswordKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    StoredPasswordKind kind = StoredPasswordKind::None;
    std::string why;
    EXPECT_EQ(AskStoredPasswordKind(helper(c.body), &kind, &why), c.answered) << why;
    // The kind has a meaning only after an answer; otherwise a reason must be given.
    if (c.answered) EXPECT_EQ(kind, c.kind);
    else EXPECT_FALSE(why.empty());
  }
}

TEST_F(PasswordHelperTest, PasswordCheckedByTheHelperIsSetAndAsksItEachTime) {
  const std::string path =
      helper("read line; echo x >>\"$(dirname \"$0\")/asked\"; [ \"$line\" = KEEPER ] && { echo yes; exit 0; }; echo no; exit 1");
  // The kind is handed over here, not asked for: the script's record of its runs, checked below,
  // has no entry for this call or for the three questions after it.
  Password p = Password::CheckedByHelper(path, StoredPasswordKind::InClear);
  EXPECT_FALSE(p.empty());
  EXPECT_TRUE(p.checkedByHelper());
  EXPECT_TRUE(p.keptInClear());
  EXPECT_TRUE(p.matches("KEEPER"));
  EXPECT_FALSE(p.matches("keeper"));
  EXPECT_FALSE(p.matches(""));
  // One line for each matches() call, the empty password included: no result is remembered and
  // none is decided without the helper.
  EXPECT_EQ(dir.read("asked"), "x\nx\nx\n");
  EXPECT_FALSE(Password::CheckedByHelper(path, StoredPasswordKind::Verifier).keptInClear());
}

TEST_F(PasswordHelperTest, RecordThisAccountMayReadIsNeverTakenToTheHelper) {
  const std::string path = helper("echo x >\"$(dirname \"$0\")/asked\"; echo none");
  // 600 bytes are enough to hold a 512-byte record, so this account can read one from the file
  // itself.
  const std::string program = dir.write("pmwarden", std::string(600, 'P'));
  Password password = Password::FromClearText("KEPT");
  std::string why;
  // False with an empty reason means that the helper was not needed, not that it failed. The
  // password passed in keeps its value, as the last check shows.
  EXPECT_FALSE(LoadPasswordThroughHelper(password, RecordPlace{dir.path() + "/", program}, &why));
  EXPECT_EQ(why, "");
  // The script writes this file whenever it runs, so its absence proves that the helper was not
  // started.
  EXPECT_FALSE(dir.exists("asked"));
  EXPECT_TRUE(password.matches("KEPT"));
}

}  // namespace
}  // namespace pmw
