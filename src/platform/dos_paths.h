// DOS paths as written inside PROGMAN.INI ("C:\WINDOWS\GAMES.GRP") and the
// host files they stand for. Drive letters map to host folders; each
// backslash-separated component is looked up without regard to case.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/file_services.h"
#include "platform/file_system.h"

namespace pmw {

class DriveMap {
 public:
  // Inside a Wine prefix: <prefix>/dosdevices/<letter>:. Else the list in
  // $PMWARDEN_DRIVES ("C=/srv/dos/c;D=/mnt/cdrom"). Else C: is the parent
  // of the Windows directory.
  static DriveMap FromEnvironment(const Environment& env, FileSystem& fs,
                                  const std::string& windowsDir);

  void map(char letter, const std::string& hostFolder);
  std::optional<std::string> folderOf(char letter) const;
  // The folder of the drive that holds a host path (the nearest one when
  // drives nest), or nothing.
  std::optional<std::string> driveHolding(const std::string& hostPath) const;

  // The host path of a DOS path, or nothing when its drive is not mapped.
  // A path without a drive is relative to the Windows directory, and ".."
  // climbs from there to the root of the Windows directory's drive, never
  // above (with a leading backslash, the path starts at the root of C:).
  // `resolveLast` false: the last name is joined as it is spelt, not
  // looked up without regard to case (for a caller that opens it first
  // and looks it up only when that fails).
  std::optional<std::string> hostPath(NameResolver& names, const std::string& dosPath,
                                      const std::string& windowsDir, bool resolveLast = true) const;
  std::optional<std::string> hostPath(FileSystem& fs, const std::string& dosPath,
                                      const std::string& windowsDir) const;

 private:
  std::array<std::optional<std::string>, 26> drives_;
};

}  // namespace pmw
