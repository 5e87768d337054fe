// pmwarden-ctl's password store: the pmwarden beside it when the windows
// are installed, else the record at the end of its own executable.
#include "companion/record_place.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>

#include <sys/stat.h>

#include "access/scramble.h"
#include "companion/companion.h"
#include "fixtures/demo_windows.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

class CompanionRecordTest : public ::testing::Test {
 protected:
  CompanionRecordTest() : windowsDir(fixtures::WriteDemoWindows(root.path()) + "/") {
    env.variables["WINDIR"] = windowsDir;
    env.executable = root.file("PMWARDEN/pmwarden-ctl");
    root.write("PMWARDEN/pmwarden-ctl", program('\x7f', ""));
  }
  // An executable of 1000 bytes of `fill` and a record with `password`
  // (stored as the dialogs take it, in capitals).
  // The same with the password as earlier versions kept it: scrambled in
  // the field, no verifier.
  static std::string earlierProgram(char fill, const std::string& password) {
    SettingsRecord record = InitialSettingsRecord();
    const std::string field = ScrambleText(password, kPasswordFieldLength);
    std::copy(field.begin(), field.end(), record.begin() + kPasswordFieldOffset);
    return std::string(1000, fill) + std::string(record.begin(), record.end());
  }
  static std::string program(char fill, const std::string& password) {
    SettingsRecord record = InitialSettingsRecord();
    if (!password.empty()) {
      EXPECT_TRUE(StorePasswordInRecord(record, password));
    }
    return std::string(1000, fill) + std::string(record.begin(), record.end());
  }
  Password passwordIn(const std::string& relative) {
    SettingsRecord r{};
    EXPECT_EQ(ReadSettingsRecord(r, RecordPlace{root.file("PMWARDEN/"), root.file(relative)}, fs),
              RecordOutcome::Read);
    return PasswordFromRecord(r);
  }
  int run(const std::vector<std::string>& args, std::deque<std::string> typed) {
    out.str("");
    err.str("");
    CompanionIo io{out, err, [&typed](std::string*) -> std::optional<std::string> {
                     if (typed.empty()) return std::nullopt;
                     std::string t = typed.front();
                     typed.pop_front();
                     return t;
                   }};
    return RunCompanion(args, env, fs, io);
  }

  test::TempDir root;
  std::string windowsDir;
  test::FakeEnvironment env;
  HostFileSystem fs;
  std::ostringstream out, err;
};

// A host with the companion alone: its own record is the store, set with
// passwd and asked for by the commands after, and the file keeps its code.
TEST_F(CompanionRecordTest, WithoutTheWindowsTheCompanionKeepsThePasswordInItself) {
  EXPECT_EQ(CompanionRecordPlace(env.executable, fs).programFile, env.executable);
  ASSERT_EQ(run({"backup"}, {}), kCtlDone) << err.str();  // none set: none asked
  ASSERT_EQ(run({"passwd"}, {"keeper", "keeper"}), kCtlDone) << err.str();
  EXPECT_TRUE(passwordIn("PMWARDEN/pmwarden-ctl").matches("KEEPER"));
  const std::string file = root.read("PMWARDEN/pmwarden-ctl");
  ASSERT_EQ(file.size(), 1000 + kSettingsRecordSize);
  EXPECT_EQ(file.substr(0, 1000), std::string(1000, '\x7f'));
  EXPECT_EQ(run({"backup"}, {"wrong", "wrong", "wrong"}), kCtlPassword);
  EXPECT_EQ(run({"backup"}, {"keeper"}), kCtlDone) << err.str();
  EXPECT_EQ(run({"passwd", "--remove"}, {"keeper"}), kCtlDone) << err.str();
  EXPECT_EQ(run({"backup"}, {}), kCtlDone) << err.str();
}

// With the windows beside it, theirs is the one password: the companion's
// own record, whatever it holds, is neither asked for nor written.
TEST_F(CompanionRecordTest, WithTheWindowsBesideItTheirRecordHoldsThePassword) {
  root.write("PMWARDEN/pmwarden-ctl", program('\x7f', "STALE"));
  root.write("PMWARDEN/pmwarden", program('\x01', "KEEPER"));
  EXPECT_EQ(CompanionRecordPlace(env.executable, fs).programFile, root.file("PMWARDEN/pmwarden"));
  EXPECT_EQ(run({"backup"}, {"stale", "stale", "stale"}), kCtlPassword);
  ASSERT_EQ(run({"passwd"}, {"keeper", "lab2", "lab2"}), kCtlDone) << err.str();
  EXPECT_TRUE(passwordIn("PMWARDEN/pmwarden").matches("LAB2"));
  EXPECT_TRUE(passwordIn("PMWARDEN/pmwarden-ctl").matches("STALE"));
  EXPECT_EQ(run({"backup"}, {"lab2"}), kCtlDone) << err.str();
}

// The companion's own record is read with read access alone: installed
// without write bits (mode 555), every command works, and a new password
// is refused, as the file cannot be written.
TEST_F(CompanionRecordTest, AReadOnlyCompanionReadsItsRecordButDoesNotWriteIt) {
  root.write("PMWARDEN/pmwarden-ctl", program('\x7f', "KEEPER"));
  test::SetHostMode(root.file("PMWARDEN/pmwarden-ctl"), 0555);
  const std::string before = root.read("PMWARDEN/pmwarden-ctl");
  EXPECT_EQ(run({"status"}, {}), kCtlDone) << err.str();
  EXPECT_EQ(run({"backup"}, {"wrong", "wrong", "wrong"}), kCtlPassword);
  EXPECT_EQ(run({"backup"}, {"keeper"}), kCtlDone) << err.str();
  EXPECT_EQ(run({"passwd"}, {"keeper", "lab2", "lab2"}), kCtlRefused);
  EXPECT_NE(err.str().find("Unable to change password"), std::string::npos) << err.str();
  EXPECT_EQ(root.read("PMWARDEN/pmwarden-ctl"), before);
}

// A record that truly cannot be read: nothing is done, and the message
// names the file tried and why, never a pmwarden that is not there, nor a
// PMWARDEN.OLD that is not there either.
TEST_F(CompanionRecordTest, AnUnreadableRecordRefusesNamingTheFileAndWhy) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string file;
    std::string reason;
  } cases[] = {
      {"the companion too short",
       [&] { root.write("PMWARDEN/pmwarden-ctl", "short"); }, root.file("PMWARDEN/pmwarden-ctl"),
       "it is 5 bytes long, too short to hold one"},
      {"PMWARDEN.OLD a pipe",
       [&] { ASSERT_EQ(::mkfifo(root.file("PMWARDEN/PMWARDEN.OLD").c_str(), 0600), 0); },
       root.file("PMWARDEN/PMWARDEN.OLD"), "not a regular file (a pipe, device or socket)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    for (const char* command : {"status", "backup"}) {
      EXPECT_EQ(run({command}, {}), kCtlRefused);
      EXPECT_EQ(err.str(), "pmwarden-ctl: the settings record of " + c.file + " cannot be read: " + c.reason +
                               "; nothing done\n");
    }
    root.write("PMWARDEN/pmwarden-ctl", program('\x7f', ""));
  }
}

// A record of an earlier version opens with its password once, and is a
// verifier from then on; check tells of it until then, naming the file.
TEST_F(CompanionRecordTest, AnEarlierVersionsRecordIsAVerifierAfterOneRightPassword) {
  root.write("PMWARDEN/pmwarden", earlierProgram('\x01', "KEEPER"));
  EXPECT_EQ(run({"check"}, {}), kCtlChanges);
  EXPECT_NE(out.str().find("The password is kept as earlier versions kept it, scrambled at the end of " +
                           root.file("PMWARDEN/pmwarden") + ": whoever may read that file can decode it."),
            std::string::npos)
      << out.str();
  EXPECT_EQ(run({"backup"}, {"wrong", "wrong", "wrong"}), kCtlPassword);
  EXPECT_EQ(passwordIn("PMWARDEN/pmwarden").usesVerifier(), false);
  ASSERT_EQ(run({"backup"}, {"keeper"}), kCtlDone) << err.str();
  Password stored = passwordIn("PMWARDEN/pmwarden");
  EXPECT_TRUE(stored.usesVerifier());
  EXPECT_TRUE(stored.matches("KEEPER"));
  EXPECT_EQ(root.read("PMWARDEN/pmwarden").size(), 1000 + kSettingsRecordSize);
  run({"check"}, {});
  EXPECT_EQ(out.str().find("kept as earlier versions"), std::string::npos) << out.str();
  EXPECT_EQ(run({"backup"}, {"keeper"}), kCtlDone) << err.str();
}

// passwd --check writes nothing, not even the verifier that a right
// password puts in place of an earlier version's record; passwd --ensure
// given the password set does, as any command given it right, and says
// so: the password is the one given, and the record was written.
TEST_F(CompanionRecordTest, PasswdCheckLeavesAnEarlierVersionsRecordAsItIs) {
  const std::string earlier = earlierProgram('\x01', "KEEPER");
  root.write("PMWARDEN/pmwarden", earlier);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::deque<std::string> typed;
    int code;
  } cases[] = {
      {"the password set", {"passwd", "--ensure", "--check"}, {"keeper", "keeper"}, kCtlDone},
      {"a rotation", {"passwd", "--ensure", "--check"}, {"lab2", "lab2", "keeper"}, kCtlChanges},
      {"passwd", {"passwd", "--check"}, {"keeper", "lab2", "lab2"}, kCtlChanges},
      {"a removal", {"passwd", "--remove", "--check"}, {"keeper"}, kCtlChanges},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.args, c.typed), c.code) << err.str();
    EXPECT_EQ(root.read("PMWARDEN/pmwarden"), earlier);
  }
  ASSERT_EQ(run({"passwd", "--ensure"}, {"keeper", "keeper"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "The password is already the one given; it is kept as a verifier from now on, "
                       "no longer as earlier versions kept it.\n");
  Password stored = passwordIn("PMWARDEN/pmwarden");
  EXPECT_TRUE(stored.usesVerifier());
  EXPECT_TRUE(stored.matches("KEEPER"));
  root.write("PMWARDEN/pmwarden", earlier);
  ASSERT_EQ(run({"--json", "passwd", "--ensure"}, {"keeper", "keeper"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "{\"changed\": false, \"passwordSet\": true, \"passwordWasSet\": true, "
                       "\"keptAsVerifier\": true}\n");
  // Once a verifier, nothing more to write.
  const std::string verifier = root.read("PMWARDEN/pmwarden");
  ASSERT_EQ(run({"--json", "passwd", "--ensure"}, {"keeper", "keeper"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "{\"changed\": false, \"passwordSet\": true, \"passwordWasSet\": true, "
                       "\"keptAsVerifier\": false}\n");
  EXPECT_EQ(root.read("PMWARDEN/pmwarden"), verifier);
}

// What pmwarden-chkpwd reads: the record in force, and nothing written,
// carried over or renamed on the way.
TEST_F(CompanionRecordTest, RecordInForceIsReadWithoutCarryingAnythingOver) {
  root.write("PMWARDEN/pmwarden", program('\x01', "WINDOWS"));
  struct Case {
    const char* file;  // written with the password "THERE", "" for none
    const char* read;
  } cases[] = {
      {"", "PMWARDEN/pmwarden"},
      {"PMWARDEN/PMWARDEN.OLD.carrying", "PMWARDEN/PMWARDEN.OLD.carrying"},
      {"PMWARDEN/pmwarden.old", "PMWARDEN/pmwarden.old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    if (*c.file) root.write(c.file, program('\x02', "THERE"));
    const std::string before = root.read("PMWARDEN/pmwarden");
    SettingsRecord record{};
    std::string file;
    ASSERT_TRUE(ReadRecordInForce(root.file("PMWARDEN/"), fs, record, &file));
    EXPECT_EQ(file, root.file(c.read));
    EXPECT_TRUE(PasswordFromRecord(record).matches(*c.file ? "THERE" : "WINDOWS"));
    EXPECT_EQ(root.read("PMWARDEN/pmwarden"), before);
    if (*c.file) {
      EXPECT_TRUE(root.exists(c.file));
    }
  }
  std::filesystem::remove(root.file("PMWARDEN/pmwarden.old"));
  std::filesystem::remove(root.file("PMWARDEN/PMWARDEN.OLD.carrying"));
  std::filesystem::remove(root.file("PMWARDEN/pmwarden"));
  SettingsRecord record{};
  std::string file;
  ASSERT_TRUE(ReadRecordInForce(root.file("PMWARDEN/"), fs, record, &file));
  EXPECT_EQ(file, root.file("PMWARDEN/pmwarden-ctl"));
  std::filesystem::remove(root.file("PMWARDEN/pmwarden-ctl"));
  EXPECT_FALSE(ReadRecordInForce(root.file("PMWARDEN/"), fs, record, &file));
}

}  // namespace
}  // namespace pmw
