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

// Reads the last 512 bytes of `path`. The file must allow writing, as the
// record is read through a read-and-write open; the attribute is checked
// rather than the file opened for writing, which a running executable
// refuses.
enum class RecordRead { Read, NoRecord, Unreadable };

// NoRecord: the file is too short to hold one; Unreadable: it may hold
// one, but it cannot be read now (read-only, or the host refused).
RecordRead readRecordOf(FileSystem& fs, const std::string& path, SettingsRecord& buffer) {
  FileAttributes attributes;
  if (!fs.getAttributes(path, &attributes, nullptr) || attributes.readOnly())
    return RecordRead::Unreadable;
  auto file = fs.open(path, OpenMode::ReadOnly, 1, nullptr);
  if (!file) return RecordRead::Unreadable;
  uint64_t size = 0;
  size_t got = 0;
  if (!file->size(&size, nullptr)) return RecordRead::Unreadable;
  if (size < kSettingsRecordSize) return RecordRead::NoRecord;
  bool ok = file->seek(size - kSettingsRecordSize, nullptr) &&
            file->read(buffer.data(), kSettingsRecordSize, &got, nullptr);
  return file->close(nullptr) && ok ? RecordRead::Read : RecordRead::Unreadable;
}

bool readLastRecord(FileSystem& fs, const std::string& path, SettingsRecord& buffer) {
  return readRecordOf(fs, path, buffer) == RecordRead::Read;
}

}  // namespace

bool ReadRecordAtEndOf(FileSystem& fs, const std::string& file, SettingsRecord& buffer) {
  return readLastRecord(fs, file, buffer);
}

RecordOutcome ReadSettingsRecord(SettingsRecord& buffer, const RecordPlace& place, FileSystem& fs) {
  std::string old = ResolveName(fs, place.programDir, "PMWARDEN.OLD");
  if (!fs.exists(old)) {
    // A carry-over cut short after the old file was parked (a crash, a
    // power cut) goes on as if nothing had happened: the parked file
    // takes its name back.
    std::string parked = ResolveName(fs, place.programDir, "PMWARDEN.OLD.carrying");
    if (!fs.exists(parked))
      return readLastRecord(fs, place.programFile, buffer) ? RecordOutcome::Read
                                                           : RecordOutcome::Unreadable;
    old = parked.substr(0, parked.size() - std::strlen(".carrying"));
    if (!fs.rename(parked, old, nullptr)) old = parked;
  }

  RecordRead read = readRecordOf(fs, old, buffer);
  if (read != RecordRead::Read) {
    // A file too short for a record holds no password and goes. One that
    // may hold the password stays for a later start (made writable, or
    // the host willing): deleting it would lose the password for good.
    if (read == RecordRead::NoRecord) fs.remove(old, nullptr);
    return RecordOutcome::Unreadable;
  }
  // The old file leaves its name before the record is written, as a
  // deletion would; but it is only deleted once its record has reached
  // the executable. Should the write fail (a full disk), it takes its name
  // back, so the old record, and with it the password, is never lost.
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

RecordOutcome LoadPassword(Password& password, const RecordPlace& place, FileSystem& fs) {
  SettingsRecord buffer{};
  RecordOutcome outcome = ReadSettingsRecord(buffer, place, fs);
  password = PasswordFromRecord(buffer);
  return outcome;
}

}  // namespace pmw
