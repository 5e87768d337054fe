#include "editor/activation_checks.h"


#include "platform/file_services.h"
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
  // As WritePrivateProfileString sets the key, saved under the protection.
  ProtectedActionResult done =
      SaveUnderProtection(windowsDir, fs, writeProtect, [&](const SaveOptions& save, std::string* why) {
        const std::string path = ResolveName(fs, windowsDir, "PROGMAN.INI");
        std::string text;
        if (fs.exists(path) && !ReadWholeFile(fs, path, &text, why)) return false;
        return SaveFileAtomically(fs, path, SetProfileString(text, "SETTINGS", "SaveSettings", "0"),
                                  save, why);
      });
  if (protectionError) *protectionError = done.protectionError;
  if (!done.acted && err) *err = done.actionError;
  return done.acted;
}

}  // namespace pmw
