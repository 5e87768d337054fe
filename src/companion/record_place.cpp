#include "companion/record_place.h"

#include "platform/file_services.h"
#include "platform/windows_directory.h"

namespace pmw {

namespace {

// Whether `file` ends in a record other than the one a build appends: a
// password was set there.
bool holdsPassword(FileSystem& fs, const std::string& file) {
  SettingsRecord record{};
  return ReadRecordAtEndOf(fs, file, record) && record != InitialSettingsRecord();
}

}  // namespace

bool WindowsProgramBeside(const std::string& companionFile, FileSystem& fs) {
  return fs.exists(DirectoryPart(companionFile, '/') + "pmwarden");
}

RecordPlace CompanionRecordPlace(const std::string& companionFile, FileSystem& fs) {
  const std::string programDir = DirectoryPart(companionFile, '/');
  const std::string windowsProgram = programDir + "pmwarden";
  if (WindowsProgramBeside(companionFile, fs)) {
    // The windows just unpacked, their package not yet configured: their
    // record is still the build's, the companion's holds the password
    // until the package carries it over. (An upgrade's PMWARDEN.OLD is
    // carried over by reading pmwarden's.)
    if (!holdsPassword(fs, windowsProgram) && holdsPassword(fs, companionFile) &&
        !fs.exists(programDir + "PMWARDEN.OLD") && !fs.exists(programDir + "PMWARDEN.OLD.carrying"))
      return RecordPlace{programDir, companionFile};
    return RecordPlace{programDir, windowsProgram};
  }
  // The companion's own upgrade unpacked, not yet configured: the old
  // program's record, kept beside it, holds the password until then.
  if (const std::string kept = programDir + "PMWARDEN-CTL.KEPT"; fs.exists(kept))
    return RecordPlace{programDir, kept};
  return RecordPlace{programDir, companionFile};
}

bool ReadRecordInForce(const std::string& programDir, FileSystem& fs, SettingsRecord& record,
                       std::string* file) {
  *file = ResolveName(fs, programDir, "PMWARDEN.OLD");
  if (!fs.exists(*file)) *file = ResolveName(fs, programDir, "PMWARDEN.OLD.carrying");
  if (!fs.exists(*file)) *file = CompanionRecordPlace(programDir + "pmwarden-ctl", fs).programFile;
  return ReadRecordAtEndOf(fs, *file, record);
}

}  // namespace pmw
