#include "companion/record_place.h"

#include "platform/windows_directory.h"

namespace pmw {

RecordPlace CompanionRecordPlace(const std::string& companionFile, FileSystem& fs) {
  const std::string programDir = DirectoryPart(companionFile, '/');
  const std::string windowsProgram = programDir + "pmwarden";
  return RecordPlace{programDir, fs.exists(windowsProgram) ? windowsProgram : companionFile};
}

}  // namespace pmw
