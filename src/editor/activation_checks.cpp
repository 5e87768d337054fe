#include "editor/activation_checks.h"


#include "platform/process_services.h"
#include "platform/profile_string.h"
#include "progman/installation_lock.h"
#include "progman/write_protection.h"

namespace pmw {

bool TurnSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                         std::string* err, std::string* protectionError) {
  std::unique_ptr<FileLock> lock = LockInstallation(fs, windowsDir, kLockWaitMilliseconds, err);
  if (!lock) return false;
  return WriteSaveSettingsOff(windowsDir, writeProtect, fs, err, protectionError);
}

bool WriteSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                          std::string* err, std::string* protectionError) {
  ProtectedActionResult done = WithProtectionLifted(windowsDir, fs, writeProtect, [&](std::string* why) {
    return WritePrivateProfileString(fs, windowsDir, "SETTINGS", "SaveSettings", "0", "PROGMAN.INI",
                                     why);
  });
  if (protectionError) *protectionError = done.protectionError;
  if (!done.acted && err) *err = done.actionError;
  return done.acted;
}

}  // namespace pmw
