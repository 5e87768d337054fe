#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "access/scramble.h"
#include "access/settings_record.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

std::string recordBytes(const SettingsRecord& r) { return std::string(r.begin(), r.end()); }

SettingsRecord legacyRecord(const std::string& clear) {
  SettingsRecord r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<unsigned char>(i * 13 + 1);
  r[kPasswordLengthOffset] = 20;
  std::string field = ScrambleText(clear, 20);
  std::memcpy(r.data() + kPasswordFieldOffset, field.data(), 20);
  return r;
}

std::string fieldClearText(const SettingsRecord& r) {
  return TrimTrailingSpaces(
      UnscrambleText(std::string(reinterpret_cast<const char*>(r.data() + kPasswordFieldOffset), 20), 20));
}

TEST(SettingsRecord, InitialRecordHoldsNoPassword) {
  SettingsRecord r = InitialSettingsRecord();
  EXPECT_EQ(r[kPasswordLengthOffset], 20);
  EXPECT_TRUE(PasswordFromRecord(r).empty());
  EXPECT_EQ(fieldClearText(r), "");
}

TEST(SettingsRecord, RecordOfAnEarlierVersionIsReadTheOldWay) {
  Password p = PasswordFromRecord(legacyRecord("ABC"));
  EXPECT_FALSE(p.empty());
  EXPECT_FALSE(p.usesVerifier());
  EXPECT_TRUE(p.matches("ABC"));
  EXPECT_FALSE(p.matches("ABC "));
  EXPECT_FALSE(p.matches("abc"));
  EXPECT_TRUE(PasswordFromRecord(legacyRecord(std::string(20, ' '))).empty());
}

TEST(SettingsRecord, NewPasswordIsStoredOnlyAsAVerifier) {
  SettingsRecord r = legacyRecord("OLD");
  const SettingsRecord before = r;
  ASSERT_TRUE(StorePasswordInRecord(r, "SECRET"));

  Password p = PasswordFromRecord(r);
  EXPECT_TRUE(p.usesVerifier());
  EXPECT_TRUE(p.matches("SECRET"));
  EXPECT_FALSE(p.matches("SECRE"));
  EXPECT_FALSE(p.matches("OLD"));
  // No trace of the password anywhere in the record, scrambled or not.
  std::string bytes = recordBytes(r);
  EXPECT_EQ(bytes.find("SECRET"), std::string::npos);
  EXPECT_EQ(bytes.find(ScrambleText("SECRET", 20)), std::string::npos);
  EXPECT_NE(fieldClearText(r), "SECRET");
  EXPECT_NE(fieldClearText(r), "");  // a reader of the field alone finds a filler
  EXPECT_EQ(bytes.compare(kVerifierTagOffset, 8, std::string(kVerifierTag, 8)), 0);
  // Bytes outside the field, the tag and the verifier are carried over.
  for (size_t i = 0; i < kPasswordLengthOffset; ++i) EXPECT_EQ(r[i], before[i]) << i;
  for (size_t i = kVerifierOffset + kVerifierLength; i < kSettingsRecordSize; ++i)
    EXPECT_EQ(r[i], before[i]) << i;
}

TEST(SettingsRecord, SaltMakesEveryVerifierDifferent) {
  SettingsRecord a = InitialSettingsRecord(), b = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(a, "SAME"));
  ASSERT_TRUE(StorePasswordInRecord(b, "SAME"));
  EXPECT_NE(recordBytes(a), recordBytes(b));
}

TEST(SettingsRecord, EmptyPasswordRemovesTheVerifierAndBlanksTheField) {
  SettingsRecord r = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(r, "SECRET"));
  ASSERT_TRUE(StorePasswordInRecord(r, ""));
  EXPECT_TRUE(PasswordFromRecord(r).empty());
  EXPECT_EQ(recordBytes(r), recordBytes(InitialSettingsRecord()));
}

TEST(SettingsRecord, TrailingBlankIsGoneWhenTheRecordIsReadAgain) {
  SettingsRecord r = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(r, "ABC "));
  Password next = PasswordFromRecord(r);
  EXPECT_TRUE(next.matches("ABC"));
  EXPECT_FALSE(next.matches("ABC "));
  // In the run that set it, the password is held as typed.
  EXPECT_TRUE(Password::FromClearText("ABC ").matches("ABC "));
  EXPECT_FALSE(Password::FromClearText("ABC ").matches("ABC"));
}

TEST(SettingsRecord, DamagedVerifierLocksRatherThanOpens) {
  SettingsRecord r = InitialSettingsRecord();
  std::memcpy(r.data() + kVerifierTagOffset, kVerifierTag, sizeof kVerifierTag);
  std::memset(r.data() + kVerifierOffset, 'x', kVerifierLength);  // no terminating NUL
  Password p = PasswordFromRecord(r);
  EXPECT_FALSE(p.empty());
  EXPECT_FALSE(p.matches(""));
}

// A password as the dialogs take it: a to z as A to Z, at most 10.
TEST(TypedPassword, TakesWhatTheDialogsTake) {
  struct Case {
    const char* typed;
    bool taken;
    const char* password;
  } cases[] = {{"keeper", true, "KEEPER"}, {"Lab-2!", true, "LAB-2!"}, {"", true, ""},
               {"0123456789", true, "0123456789"}, {"0123456789x", false, ""}};
  for (const Case& c : cases) {
    std::string password, err;
    EXPECT_EQ(TypedPassword(c.typed, &password, &err), c.taken) << c.typed;
    if (c.taken) EXPECT_EQ(password, c.password);
    else EXPECT_EQ(err, "a password has at most 10 characters");
  }
}

class RecordFileTest : public ::testing::Test {
 protected:
  RecordFileTest() : t(fs) {
    exe = dir.write("bin/pmwarden", std::string(3000, 'E') + recordBytes(legacyRecord("OLDPW")));
    test::SetHostMode(exe, 0755);
    place = RecordPlace{dir.file("bin/"), exe};
  }
  bool read(SettingsRecord& r) {
    outcome = ReadSettingsRecord(r, place, fs);
    return outcome != RecordOutcome::Unreadable;
  }
  // Reads through a file system whose operation `failing` fails once.
  bool readFailing(const std::string& failing, SettingsRecord& r) {
    faulty.failOn(failing);
    outcome = ReadSettingsRecord(r, place, faulty);
    return outcome != RecordOutcome::Unreadable;
  }
  RecordOutcome outcome = RecordOutcome::Read;
  TempDir dir;
  HostFileSystem fs;
  test::TestServices t;
  std::string exe;
  RecordPlace place;
  test::FaultyFileSystem faulty{fs};
  test::TestServices ft{faulty};
};

TEST_F(RecordFileTest, WriteReplacesTheLastRecordKeepingSizeModeAndTheRest) {
  SettingsRecord r{};
  ASSERT_TRUE(read(r));
  ASSERT_TRUE(StorePasswordInRecord(r, "NEW"));
  ASSERT_TRUE(WriteSettingsRecord(r, exe, fs));
  std::string content = test::ReadHostFile(exe);
  EXPECT_EQ(content.size(), 3000u + 512u);
  EXPECT_EQ(content.substr(0, 3000), std::string(3000, 'E'));
  EXPECT_EQ(content.substr(3000), recordBytes(r));
  EXPECT_EQ(test::HostMode(exe), 0755u);

  SettingsRecord back{};
  ASSERT_TRUE(read(back));
  EXPECT_TRUE(PasswordFromRecord(back).matches("NEW"));
}

// What a killed change of the password left beside the program goes with
// the next writer of the record, also when its process number is in use
// again (here this test's own); another program's files stay.
TEST_F(RecordFileTest, TheNextWriterOfTheRecordRemovesWhatAKilledOneLeft) {
  const std::string leftover = dir.write("bin/.pmwarden.pmw" + std::to_string(::getpid()) + "-0",
                                         std::string(5000, 'E'));
  const std::string other = dir.write("bin/.other.pmw" + std::to_string(::getpid()) + "-0", "x");
  ASSERT_EQ(ChangeStoredPassword(place, fs, "OLDPW", "NEW", nullptr), PasswordChange::Stored);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(RecordFileTest, FileShorterThanARecordCannotBeUsed) {
  SettingsRecord r{};
  std::string shortFile = dir.write("bin/short", std::string(100, 'x'));
  EXPECT_FALSE(WriteSettingsRecord(r, shortFile, fs));
  EXPECT_EQ(test::ReadHostFile(shortFile), std::string(100, 'x'));
  place.programFile = shortFile;
  RecordProblem problem;
  EXPECT_EQ(ReadSettingsRecord(r, place, fs, &problem), RecordOutcome::Unreadable);
  EXPECT_EQ(problem.file, shortFile);
  EXPECT_EQ(problem.reason, "it is 100 bytes long, too short to hold one");
}

// Reading the record needs read access only: a program installed without
// write bits (mode 555, a read-only mount) knows its password. Writing it
// keeps its checks: a read-only executable is not written.
TEST_F(RecordFileTest, ReadOnlyExecutableIsReadButNotWritten) {
  for (unsigned mode : {0555u, 0444u, 0500u}) {
    SCOPED_TRACE(mode);
    test::SetHostMode(exe, mode);
    const std::string before = test::ReadHostFile(exe);
    SettingsRecord r{};
    RecordProblem problem;
    EXPECT_EQ(ReadSettingsRecord(r, place, fs, &problem), RecordOutcome::Read) << problem.reason;
    EXPECT_TRUE(PasswordFromRecord(r).matches("OLDPW"));
    ASSERT_TRUE(StorePasswordInRecord(r, "NEW"));
    EXPECT_FALSE(WriteSettingsRecord(r, exe, fs));
    EXPECT_EQ(ChangeStoredPassword(place, fs, "OLDPW", "NEW", nullptr), PasswordChange::NotStored);
    EXPECT_EQ(test::ReadHostFile(exe), before);
    EXPECT_EQ(test::HostMode(exe), mode);
  }
}

TEST_F(RecordFileTest, RecordOfAnOldVersionIsCarriedOverOnce) {
  SettingsRecord old = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(old, "CARRIED"));
  dir.write("bin/pmwarden.old", std::string(700, 'O') + recordBytes(old));

  SettingsRecord r{};
  EXPECT_TRUE(read(r));
  EXPECT_EQ(recordBytes(r), recordBytes(old));
  EXPECT_FALSE(fs.exists(dir.file("bin/pmwarden.old")));
  std::string content = test::ReadHostFile(exe);
  EXPECT_EQ(content.size(), 3512u);
  EXPECT_EQ(content.substr(3000), recordBytes(old));
  EXPECT_EQ(outcome, RecordOutcome::CarriedOver);

  // The next start reads the executable itself.
  SettingsRecord again{};
  ASSERT_EQ(ReadSettingsRecord(again, place, fs), RecordOutcome::Read);
  EXPECT_TRUE(PasswordFromRecord(again).matches("CARRIED"));
}

// An old version that cannot hold a record goes; one that may hold the
// password but cannot be read now (the host refused it) stays for a later
// start: deleting it would lose the password for good. Each is told by
// name and reason.
TEST_F(RecordFileTest, UnreadableOldVersionIsKeptUnlessItHoldsNoRecord) {
  SettingsRecord old = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(old, "KEEPER"));
  struct Case {
    const char* name;
    std::string content;
    const char* failing;  // the file system's operation that fails, "" for none
    bool kept;
    const char* reason;
  } cases[] = {
      {"too short for a record", "too short", "", false, "it is 9 bytes long, too short to hold one"},
      {"refused by the host, with the password", std::string(700, 'O') + recordBytes(old), "open", true,
       "Injected failure of open"},
  };
  const std::string before = test::ReadHostFile(exe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("bin/PMWARDEN.OLD", c.content);
    test::FaultyFileSystem failing(fs);
    failing.failOn(c.failing);
    SettingsRecord r{};
    RecordProblem problem;
    EXPECT_EQ(ReadSettingsRecord(r, place, failing, &problem), RecordOutcome::Unreadable);
    EXPECT_EQ(fs.exists(dir.file("bin/PMWARDEN.OLD")), c.kept);
    EXPECT_EQ(test::ReadHostFile(exe), before);
    EXPECT_EQ(problem.file, dir.file("bin/PMWARDEN.OLD"));
    EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << problem.reason;
  }
  // Readable again, it hands the password over.
  SettingsRecord r{};
  EXPECT_TRUE(read(r));
  EXPECT_TRUE(PasswordFromRecord(r).matches("KEEPER"));
  EXPECT_FALSE(fs.exists(dir.file("bin/PMWARDEN.OLD")));
}

// A read-only PMWARDEN.OLD (the copy an upgrade left without write bits)
// is read like any other and carried over: its record reaches the
// executable, and the old file goes.
TEST_F(RecordFileTest, ReadOnlyOldVersionIsCarriedOver) {
  SettingsRecord old = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(old, "KEEPER"));
  test::SetHostMode(dir.write("bin/PMWARDEN.OLD", std::string(700, 'O') + recordBytes(old)), 0444);
  SettingsRecord r{};
  EXPECT_TRUE(read(r));
  EXPECT_EQ(outcome, RecordOutcome::CarriedOver);
  EXPECT_TRUE(PasswordFromRecord(r).matches("KEEPER"));
  EXPECT_EQ(test::ReadHostFile(exe).substr(3000), recordBytes(old));
  EXPECT_FALSE(fs.exists(dir.file("bin/PMWARDEN.OLD")));
}

TEST_F(RecordFileTest, FailedCarryOverKeepsTheOldRecordForTheNextStart) {
  const std::string before = test::ReadHostFile(exe);
  SettingsRecord old = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(old, "CARRIED"));
  const std::string oldFile = std::string(700, 'O') + recordBytes(old);
  dir.write("bin/PMWARDEN.OLD", oldFile);

  // The copy of the executable cannot be written: a full disk.
  SettingsRecord r{};
  EXPECT_TRUE(readFailing("create", r));
  EXPECT_TRUE(PasswordFromRecord(r).matches("CARRIED"));  // this run still asks for it
  EXPECT_EQ(outcome, RecordOutcome::Read);  // this run goes on with it
  EXPECT_EQ(test::ReadHostFile(exe), before);
  EXPECT_EQ(test::ReadHostFile(dir.file("bin/PMWARDEN.OLD")), oldFile);
  EXPECT_FALSE(fs.exists(dir.file("bin/PMWARDEN.OLD.carrying")));

  // The next start carries it over.
  EXPECT_TRUE(read(r));
  EXPECT_EQ(outcome, RecordOutcome::CarriedOver);
  EXPECT_EQ(test::ReadHostFile(exe).substr(3000), recordBytes(old));
  EXPECT_FALSE(fs.exists(dir.file("bin/PMWARDEN.OLD")));
}

// Killed after parking the old file and before writing the record: the
// next start finds only the parked file, and carries it over all the same.
TEST_F(RecordFileTest, CarryOverCutShortGoesOnAtTheNextStart) {
  SettingsRecord old = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(old, "CARRIED"));
  dir.write("bin/pmwarden.old.carrying", std::string(700, 'O') + recordBytes(old));
  SettingsRecord r{};
  EXPECT_TRUE(read(r));
  EXPECT_TRUE(PasswordFromRecord(r).matches("CARRIED"));
  EXPECT_EQ(test::ReadHostFile(exe).substr(3000), recordBytes(old));
  EXPECT_FALSE(fs.exists(dir.file("bin/pmwarden.old.carrying")));
  EXPECT_FALSE(fs.exists(dir.file("bin/pmwarden.old")));
  EXPECT_EQ(outcome, RecordOutcome::CarriedOver);
}

TEST_F(RecordFileTest, OldVersionThatCannotLeaveIsNotCarriedOver) {
  const std::string before = test::ReadHostFile(exe);
  dir.write("bin/PMWARDEN.OLD", recordBytes(InitialSettingsRecord()));
  SettingsRecord r{};
  EXPECT_TRUE(readFailing("rename", r));
  EXPECT_TRUE(PasswordFromRecord(r).empty());  // the old file's record is used for this run
  EXPECT_EQ(test::ReadHostFile(exe), before);
  EXPECT_EQ(outcome, RecordOutcome::Read);
}

TEST_F(RecordFileTest, LoadPasswordOfAnUnreadableRecordIsUnreadableAndNotEmpty) {
  place.programFile = dir.file("bin/missing");
  Password p;
  EXPECT_EQ(LoadPassword(p, place, fs), RecordOutcome::Unreadable);
  EXPECT_FALSE(p.empty()) << "an unreadable record must not leave the program without a password";
  EXPECT_TRUE(t.messages.shown.empty());  // telling it is the caller's
}


TEST(SettingsRecord, KindOfStoredPasswordTellsTheVerifierFromTheClear) {
  SettingsRecord verifier = InitialSettingsRecord();
  ASSERT_TRUE(StorePasswordInRecord(verifier, "SECRET"));
  struct Case {
    const char* name;
    SettingsRecord record;
    StoredPasswordKind kind;
  } cases[] = {
      {"initial", InitialSettingsRecord(), StoredPasswordKind::None},
      {"earlier, blank", legacyRecord(std::string(20, ' ')), StoredPasswordKind::None},
      {"earlier, ABC", legacyRecord("ABC"), StoredPasswordKind::InClear},
      {"verifier", verifier, StoredPasswordKind::Verifier},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfStoredPassword(c.record), c.kind) << c.name;
  EXPECT_TRUE(PasswordFromRecord(legacyRecord("ABC")).keptInClear());
  EXPECT_FALSE(PasswordFromRecord(verifier).keptInClear());
  EXPECT_FALSE(PasswordFromRecord(InitialSettingsRecord()).keptInClear());
}

TEST_F(RecordFileTest, PasswordOfAnEarlierVersionGivenRightIsStoredAsAVerifier) {
  const std::string before = test::ReadHostFile(exe);
  std::string why;
  // A wrong one changes nothing.
  EXPECT_EQ(StoreGivenPasswordAsVerifier(place, fs, "OLDPX", &why), VerifierUpgrade::NotNeeded);
  EXPECT_EQ(test::ReadHostFile(exe), before);

  EXPECT_EQ(StoreGivenPasswordAsVerifier(place, fs, "OLDPW", &why), VerifierUpgrade::Stored) << why;
  const std::string after = test::ReadHostFile(exe);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 3000), before.substr(0, 3000));
  EXPECT_EQ(test::HostMode(exe), 0755u);
  EXPECT_EQ(after.find("$argon2id$"), 3000u + 70u);
  // Bytes the system does not interpret are carried over.
  EXPECT_EQ(after.substr(3000, 41), before.substr(3000, 41));
  SettingsRecord r{};
  ASSERT_TRUE(read(r));
  EXPECT_EQ(KindOfStoredPassword(r), StoredPasswordKind::Verifier);
  EXPECT_TRUE(PasswordFromRecord(r).matches("OLDPW"));
  EXPECT_FALSE(PasswordFromRecord(r).matches("OLDPX"));

  // Once stored, there is nothing more to do.
  EXPECT_EQ(StoreGivenPasswordAsVerifier(place, fs, "OLDPW", &why), VerifierUpgrade::NotNeeded);
  EXPECT_EQ(test::ReadHostFile(exe), after);
}

TEST_F(RecordFileTest, PasswordOfAnEarlierVersionIsLeftToACarryOverOrToAWritableFile) {
  const std::string before = test::ReadHostFile(exe);
  std::string why;
  faulty.failOn("rename");
  EXPECT_EQ(StoreGivenPasswordAsVerifier(place, faulty, "OLDPW", &why), VerifierUpgrade::CannotWrite);
  EXPECT_NE(why.find("Cannot save"), std::string::npos) << why;
  EXPECT_EQ(test::ReadHostFile(exe), before);

  dir.write("bin/PMWARDEN.OLD", recordBytes(legacyRecord("OLDPW")));
  EXPECT_EQ(StoreGivenPasswordAsVerifier(place, fs, "OLDPW", &why), VerifierUpgrade::NotNeeded);
  EXPECT_EQ(test::ReadHostFile(exe), before);
  EXPECT_TRUE(dir.exists("bin/PMWARDEN.OLD"));
}

}  // namespace
}  // namespace pmw
