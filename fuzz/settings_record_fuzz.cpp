// libFuzzer target: any bytes as the program's own file and as the file of
// an earlier version (PMWARDEN.OLD, or one parked mid carry-over). Reading
// the record never crashes; a carry-over between two files long enough for
// a record puts the old record at the end of the program's file.
// Input: a mode byte (0 no old file, 1 PMWARDEN.OLD, 2 a parked one), two
// bytes of the program part's length (little-endian), the program part,
// then the old file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "access/settings_record.h"
#include "fuzz/scratch.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  if (size < 3) return 0;
  const int mode = data[0] % 3;
  size_t programLength = static_cast<size_t>(data[1] | data[2] << 8);
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  programLength = std::min(programLength, rest.size());
  const std::string program = rest.substr(0, programLength), old = rest.substr(programLength);

  static const std::string dir = fuzz::ScratchDir() + "/bin/";
  std::filesystem::remove_all(dir);
  fuzz::WriteFile(dir + "pmwarden", program);
  if (mode == 1) fuzz::WriteFile(dir + "PMWARDEN.OLD", old);
  if (mode == 2) fuzz::WriteFile(dir + "pmwarden.old.carrying", old);

  HostFileSystem fs;
  RecordPlace place{dir, dir + "pmwarden"};
  SettingsRecord buffer{};
  RecordOutcome outcome = ReadSettingsRecord(buffer, place, fs);
  bool ok = outcome != RecordOutcome::Unreadable;
  if (ok) PasswordFromRecord(buffer);
  if (mode != 0 && old.size() >= kSettingsRecordSize && program.size() >= kSettingsRecordSize) {
    std::string now = test::ReadHostFile(dir + "pmwarden");
    if (!ok || now.size() != program.size() ||
        now.compare(now.size() - kSettingsRecordSize, kSettingsRecordSize, old,
                    old.size() - kSettingsRecordSize, kSettingsRecordSize) != 0 ||
        outcome != RecordOutcome::CarriedOver)
      std::abort();
  }
  Password password;
  LoadPassword(password, place, fs);
  return 0;
}
