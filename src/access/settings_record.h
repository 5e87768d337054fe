// The settings record: the last 512 bytes of the program's own executable.
// Bytes 41..61 hold the password field (length byte, 20 scrambled
// characters); a stored password is a verifier behind a tag in the bytes
// after the field. All other bytes are carried over as they are.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "access/password.h"
#include "platform/file_system.h"

namespace pmw {

constexpr size_t kSettingsRecordSize = 512;
constexpr size_t kPasswordLengthOffset = 41;
constexpr size_t kPasswordFieldOffset = 42;
constexpr size_t kPasswordFieldLength = 20;
constexpr size_t kVerifierTagOffset = 62;
constexpr char kVerifierTag[8] = {'P', 'M', 'W', 'A', 'R', 'G', 'N', '1'};
constexpr size_t kVerifierOffset = kVerifierTagOffset + sizeof kVerifierTag;
constexpr size_t kVerifierLength = 128;  // crypto_pwhash_STRBYTES, NUL-padded
// Bytes 0..40 of the record a build appends start with this text.
constexpr const char kInitialRecordSignature[] = "PMWarden settings record";

using SettingsRecord = std::array<unsigned char, kSettingsRecordSize>;

// Where the record lives: the program's folder (for PMWARDEN.OLD) and the
// program's own executable file.
struct RecordPlace {
  std::string programDir;
  std::string programFile;
};

// The record a build appends to a fresh executable: no password.
SettingsRecord InitialSettingsRecord();

// What the windows program says when it has carried a record over.
constexpr const char kCarriedOverText[] =
    "Installation of new version of PMWarden completed.\rRestart it now to run the new version.";

enum class RecordOutcome {
  Read,         // the record is in the buffer
  CarriedOver,  // PMWARDEN.OLD's record reached the executable (and is in the buffer):
                // the windows program tells it and ends, to be started again
  Unreadable,   // no record could be read
};

// Why no record could be read: the file tried (the executable, or the
// PMWARDEN.OLD that holds the record in force) and the host's reason.
struct RecordProblem {
  std::string file;
  std::string reason;
};

// Reads the record, carrying one over from PMWARDEN.OLD when that file is
// in the program's folder. Reading needs read access only; Unreadable
// tells why in *problem.
RecordOutcome ReadSettingsRecord(SettingsRecord& buffer, const RecordPlace& place, FileSystem& fs,
                                 RecordProblem* problem = nullptr);

// The record at the end of `file`, read and nothing else (nothing carried
// over); false when the file holds none or cannot be read now.
bool ReadRecordAtEndOf(FileSystem& fs, const std::string& file, SettingsRecord& buffer);

// Replaces the last 512 bytes of the executable. The running executable
// cannot be written in place, so the new file is written beside it and
// renamed over it, keeping its mode; its size never changes.
bool WriteSettingsRecord(const SettingsRecord& buffer, const std::string& programFile,
                         FileSystem& fs, std::string* err = nullptr);

// The password a record holds.
Password PasswordFromRecord(const SettingsRecord& buffer);

// How a record keeps its password: behind the verifier's tag, in the
// scrambled field of earlier versions, or none at all (a blank field).
StoredPasswordKind KindOfStoredPassword(const SettingsRecord& buffer);

// Puts a new password into a record as the system stores it: the empty
// password as a blank field without a verifier, any other as a verifier of
// what a reader of the field would get (the first 20 characters, trailing
// blanks removed) with a random filler in the field. False when the
// verifier cannot be made; the record is then unchanged.
bool StorePasswordInRecord(SettingsRecord& buffer, std::string_view newPassword);

// The password dialogs take at most this many characters.
constexpr size_t kLongestTypedPassword = 10;

// A password as the dialogs take it: the letters a to z typed as A to Z,
// at most kLongestTypedPassword characters. False with the reason.
bool TypedPassword(std::string_view typed, std::string* password, std::string* err);

// Every change of a record (a new password, a verifier for a password
// kept in the clear) is made with the lock of this file in the record's
// folder held, from reading the record to writing it: two changes at once
// would each write over the other's, and each say it was made.
constexpr const char kRecordLockName[] = "PMWARDEN-RECORD.LCK";
constexpr int kRecordLockWaitMilliseconds = 10000;

// Takes the record's lock; nullptr with the reason when another program
// kept it for the whole wait, or when it cannot be made (a folder that
// this account may not write, where no record can be written either).
std::unique_ptr<FileLock> LockSettingsRecord(const RecordPlace& place, FileSystem& fs,
                                             std::string* err);

// Stores a new password in the program's own record, as Change Password
// does (a record of an earlier version is carried over first), with the
// record's lock held. With `oldGiven` (the password given to allow the
// change), only while the record still opens with it: another program
// may have changed the password after it was given, and whoever knew
// only the old one may not replace the new one. Not stored: *err says
// why (the file may be one that only root may write).
enum class PasswordChange { Stored, ChangedMeanwhile, NotStored };
PasswordChange ChangeStoredPassword(const RecordPlace& place, FileSystem& fs,
                          std::optional<std::string_view> oldGiven, const std::string& password,
                          std::string* err);

// What became of a password kept in the clear once it was given right.
enum class VerifierUpgrade {
  Stored,       // the record now keeps it as a verifier
  NotNeeded,    // the record keeps no such password (any more)
  CannotWrite,  // the file cannot be written by this account: *why says so
};

// After `given` opened a record of an earlier version (a password kept in
// the clear): the record is read again and, if it still keeps exactly
// that password in the clear, the password is stored as a verifier, as
// Change Password stores one. A PMWARDEN.OLD not carried over yet is left
// to its carry-over.
VerifierUpgrade StoreGivenPasswordAsVerifier(const RecordPlace& place, FileSystem& fs,
                                             std::string_view given, std::string* why);

// Start-up: fills `password` from the record (an unreadable record gives
// the password of the blank record: callers end the program then).
RecordOutcome LoadPassword(Password& password, const RecordPlace& place, FileSystem& fs,
                           RecordProblem* problem = nullptr);

}  // namespace pmw
