#include "access/settings_record.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "access/scramble.h"
#include "platform/file_services.h"

namespace pmw {

SettingsRecord InitialSettingsRecord() {
  SettingsRecord record{};
  std::memcpy(record.data(), kInitialRecordSignature, sizeof kInitialRecordSignature - 1);
  record[kPasswordLengthOffset] = kPasswordFieldLength;
  std::string field = ScrambleText("", kPasswordFieldLength);
  std::memcpy(record.data() + kPasswordFieldOffset, field.data(), kPasswordFieldLength);
  return record;
}

namespace {

// Reads the last 512 bytes of `path`, which needs read access only: the
// record is read through a read-only open, so a program installed
// read-only (mode 555, a read-only mount) still knows its password.
// Writing it keeps its own checks (WriteSettingsRecord).
enum class RecordRead { Read, NoRecord, Unreadable };

// The host's reason without the path that the caller names already.
std::string reasonFor(const std::string& path, const std::string& err) {
  const std::string prefix = "Cannot open \"" + path + "\": ";
  if (err.starts_with(prefix)) return err.substr(prefix.size());
  return err.empty() ? "the host refused" : err;
}

// NoRecord: the file is too short to hold one; Unreadable: it may hold
// one, but it cannot be read now (the host refused). *why says which.
RecordRead readRecordOf(FileSystem& fs, const std::string& path, SettingsRecord& buffer,
                        std::string* why) {
  std::string err;
  auto file = fs.open(path, OpenMode::ReadOnly, 1, &err);
  if (!file) {
    *why = reasonFor(path, err);
    return RecordRead::Unreadable;
  }
  uint64_t size = 0;
  size_t got = 0;
  if (!file->size(&size, &err)) {
    file->close(nullptr);
    *why = reasonFor(path, err);
    return RecordRead::Unreadable;
  }
  if (size < kSettingsRecordSize) {
    file->close(nullptr);
    *why = "it is " + std::to_string(size) + " bytes long, too short to hold one";
    return RecordRead::NoRecord;
  }
  bool ok = file->seek(size - kSettingsRecordSize, &err) &&
            file->read(buffer.data(), kSettingsRecordSize, &got, &err);
  if (!file->close(ok ? &err : nullptr)) ok = false;
  if (!ok) *why = reasonFor(path, err);
  return ok ? RecordRead::Read : RecordRead::Unreadable;
}

bool readLastRecord(FileSystem& fs, const std::string& path, SettingsRecord& buffer,
                    RecordProblem* problem = nullptr) {
  std::string why;
  if (readRecordOf(fs, path, buffer, &why) == RecordRead::Read) return true;
  if (problem) *problem = RecordProblem{path, why};
  return false;
}

}  // namespace

bool ReadRecordAtEndOf(FileSystem& fs, const std::string& file, SettingsRecord& buffer) {
  return readLastRecord(fs, file, buffer);
}

RecordOutcome ReadSettingsRecord(SettingsRecord& buffer, const RecordPlace& place, FileSystem& fs,
                                 RecordProblem* problem) {
  std::string old = ResolveName(fs, place.programDir, "PMWARDEN.OLD");
  if (!fs.exists(old)) {
    // A carry-over cut short after the old file was parked (a crash, a
    // power cut) goes on as if nothing had happened: the parked file
    // takes its name back.
    std::string parked = ResolveName(fs, place.programDir, "PMWARDEN.OLD.carrying");
    if (!fs.exists(parked))
      return readLastRecord(fs, place.programFile, buffer, problem) ? RecordOutcome::Read
                                                                    : RecordOutcome::Unreadable;
    old = parked.substr(0, parked.size() - std::strlen(".carrying"));
    if (!fs.rename(parked, old, nullptr)) old = parked;
  }

  std::string why;
  RecordRead read = readRecordOf(fs, old, buffer, &why);
  if (read != RecordRead::Read) {
    // A file too short for a record holds no password and goes. One that
    // may hold the password stays for a later start (the host willing):
    // deleting it would lose the password for good.
    if (read == RecordRead::NoRecord) fs.remove(old, nullptr);
    if (problem) *problem = RecordProblem{old, why};
    return RecordOutcome::Unreadable;
  }
  // The old file leaves its name before the record is written, as a
  // deletion would; but it is only deleted once its record has reached
  // the executable. Should the write fail (a full disk), it takes its name
  // back, so the old record, and with it the password, is never lost.
  // Under the record's lock, as every write of the record: its holder
  // clears what killed writers left. Without it, the carry-over waits for
  // a later start.
  std::unique_ptr<FileLock> lock = LockSettingsRecord(place, fs, nullptr);
  if (!lock) return RecordOutcome::Read;
  std::string parked = old + ".carrying";
  if (!fs.rename(old, parked, nullptr)) return RecordOutcome::Read;
  if (!WriteSettingsRecord(buffer, place.programFile, fs)) {
    fs.rename(parked, old, nullptr);
    return RecordOutcome::Read;
  }
  fs.remove(parked, nullptr);
  return RecordOutcome::CarriedOver;
}

bool WriteSettingsRecord(const SettingsRecord& buffer, const std::string& programFile,
                         FileSystem& fs, std::string* err) {
  // The save routine refuses a read-only executable, as DOS refuses to
  // open it for writing.
  std::string content;
  if (!ReadWholeFile(fs, programFile, &content, err)) return false;
  if (content.size() < kSettingsRecordSize) {
    if (err) *err = programFile + " is too short to hold a settings record";
    return false;
  }
  std::memcpy(content.data() + content.size() - kSettingsRecordSize, buffer.data(),
              kSettingsRecordSize);
  return SaveFileAtomically(fs, programFile, content, {}, err);
}

namespace {

bool hasVerifierTag(const SettingsRecord& buffer) {
  return std::memcmp(buffer.data() + kVerifierTagOffset, kVerifierTag, sizeof kVerifierTag) == 0;
}

std::string fieldText(const SettingsRecord& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data() + kPasswordFieldOffset),
                     kPasswordFieldLength);
}

}  // namespace

Password PasswordFromRecord(const SettingsRecord& buffer) {
  if (hasVerifierTag(buffer)) {
    const char* start = reinterpret_cast<const char*>(buffer.data() + kVerifierOffset);
    const char* end = std::find(start, start + kVerifierLength, '\0');
    // A tag without a terminated verifier is a damaged record: a verifier
    // that matches nothing keeps the program locked rather than open.
    return Password::FromVerifier(end < start + kVerifierLength ? std::string(start, end)
                                                                : std::string("!"));
  }
  return Password::FromClearText(
      TrimTrailingSpaces(UnscrambleText(fieldText(buffer), kPasswordFieldLength)));
}

StoredPasswordKind KindOfStoredPassword(const SettingsRecord& buffer) {
  if (hasVerifierTag(buffer)) return StoredPasswordKind::Verifier;
  return PasswordFromRecord(buffer).empty() ? StoredPasswordKind::None : StoredPasswordKind::InClear;
}

bool StorePasswordInRecord(SettingsRecord& buffer, std::string_view newPassword) {
  // What a reader of the field would get back: the next start sees exactly this.
  std::string stored = TrimTrailingSpaces(
      UnscrambleText(ScrambleText(newPassword, kPasswordFieldLength), kPasswordFieldLength));
  std::string field;
  std::string verifier;
  if (stored.empty()) {
    field = ScrambleText("", kPasswordFieldLength);
  } else {
    verifier = MakePasswordVerifier(stored);
    if (verifier.empty() || verifier.size() >= kVerifierLength) return false;
    std::string filler(kPasswordFieldLength, 'A');
    for (char& c : filler) c = static_cast<char>('A' + randombytes_uniform(26));
    field = ScrambleText(filler, kPasswordFieldLength);
  }

  buffer[kPasswordLengthOffset] = kPasswordFieldLength;
  std::memcpy(buffer.data() + kPasswordFieldOffset, field.data(), kPasswordFieldLength);
  if (verifier.empty()) {
    if (hasVerifierTag(buffer))
      std::memset(buffer.data() + kVerifierTagOffset, 0, sizeof kVerifierTag + kVerifierLength);
  } else {
    std::memcpy(buffer.data() + kVerifierTagOffset, kVerifierTag, sizeof kVerifierTag);
    std::memset(buffer.data() + kVerifierOffset, 0, kVerifierLength);
    std::memcpy(buffer.data() + kVerifierOffset, verifier.data(), verifier.size());
  }
  return true;
}

bool TypedPassword(std::string_view typed, std::string* password, std::string* err) {
  if (typed.size() > kLongestTypedPassword) {
    if (err)
      *err = "a password has at most " + std::to_string(kLongestTypedPassword) + " characters";
    return false;
  }
  password->assign(typed);
  for (char& c : *password)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return true;
}

std::unique_ptr<FileLock> LockSettingsRecord(const RecordPlace& place, FileSystem& fs,
                                             std::string* err) {
  std::string why;
  std::unique_ptr<FileLock> lock =
      fs.lockExclusive(ResolveName(fs, place.programDir, kRecordLockName),
                       kRecordLockWaitMilliseconds, &why);
  if (!lock && err) *err = "the settings record cannot be locked against other writers: " + why;
  // Every write of the record holds this lock: what a killed one left
  // beside the program (a copy of it as large as the program) goes now,
  // whatever process number it carries.
  if (lock) RemoveEveryLeftoverOf(fs, place.programFile);
  return lock;
}

PasswordChange ChangeStoredPassword(const RecordPlace& place, FileSystem& fs,
                                   std::optional<std::string_view> oldGiven, const std::string& password,
                                   std::string* err) {
  std::unique_ptr<FileLock> lock = LockSettingsRecord(place, fs, err);
  if (!lock) return PasswordChange::NotStored;
  SettingsRecord buffer{};
  if (ReadSettingsRecord(buffer, place, fs) == RecordOutcome::Unreadable) {
    if (err) *err = "the settings record of " + place.programFile + " cannot be read";
    return PasswordChange::NotStored;
  }
  if (oldGiven && !PasswordFromRecord(buffer).matches(*oldGiven)) {
    if (err)
      *err = "another program changed the password after it was given here (the one given "
             "no longer opens " + place.programFile + ")";
    return PasswordChange::ChangedMeanwhile;
  }
  if (!StorePasswordInRecord(buffer, password)) {
    if (err) *err = "the password's verifier could not be made";
    return PasswordChange::NotStored;
  }
  std::string why;
  if (!WriteSettingsRecord(buffer, place.programFile, fs, &why)) {
    if (err) *err = "the record lives at the end of " + place.programFile + ", which cannot be written (" + why + ")";
    return PasswordChange::NotStored;
  }
  return PasswordChange::Stored;
}

VerifierUpgrade StoreGivenPasswordAsVerifier(const RecordPlace& place, FileSystem& fs,
                                             std::string_view given, std::string* why) {
  if (fs.exists(ResolveName(fs, place.programDir, "PMWARDEN.OLD")) ||
      fs.exists(ResolveName(fs, place.programDir, "PMWARDEN.OLD.carrying")))
    return VerifierUpgrade::NotNeeded;
  SettingsRecord buffer{};
  // Read again: another program may have changed the password meanwhile,
  // and only the very password given is stored again. Read once more
  // with the lock held, which only a record still to upgrade needs.
  auto stillInClear = [&] {
    return ReadRecordAtEndOf(fs, place.programFile, buffer) &&
           KindOfStoredPassword(buffer) == StoredPasswordKind::InClear &&
           PasswordFromRecord(buffer).matches(given);
  };
  if (!stillInClear()) return VerifierUpgrade::NotNeeded;
  std::unique_ptr<FileLock> lock = LockSettingsRecord(place, fs, why);
  if (!lock) return VerifierUpgrade::CannotWrite;
  if (!stillInClear()) return VerifierUpgrade::NotNeeded;
  if (!StorePasswordInRecord(buffer, given)) {
    if (why) *why = "the password's verifier could not be made";
    return VerifierUpgrade::CannotWrite;
  }
  std::string reason;
  if (!WriteSettingsRecord(buffer, place.programFile, fs, &reason)) {
    if (why) *why = reason;
    return VerifierUpgrade::CannotWrite;
  }
  return VerifierUpgrade::Stored;
}

RecordOutcome LoadPassword(Password& password, const RecordPlace& place, FileSystem& fs,
                           RecordProblem* problem) {
  SettingsRecord buffer{};
  RecordOutcome outcome = ReadSettingsRecord(buffer, place, fs, problem);
  password = PasswordFromRecord(buffer);
  return outcome;
}

}  // namespace pmw
