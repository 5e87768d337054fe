#include "editor/activation_checks.h"

#include "platform/process_services.h"
#include "platform/profile_string.h"
#include "progman/ini_lines.h"
#include "progman/installation_lock.h"
#include "progman/write_protection.h"

namespace pmw {

SaveSettingsOff TurnSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                                    std::string* err, std::string* protectionError) {
  std::unique_ptr<FileLock> lock = LockInstallation(fs, windowsDir, kLockWaitMilliseconds, err);
  if (!lock) return SaveSettingsOff::NotWritten;
  return WriteSaveSettingsOff(windowsDir, writeProtect, fs, err, protectionError);
}

SaveSettingsOff WriteSaveSettingsOff(const std::string& windowsDir, bool writeProtect,
                                     FileSystem& fs, std::string* err,
                                     std::string* protectionError) {
  ProtectedActionResult done = WithProtectionLifted(windowsDir, fs, writeProtect, [&](std::string* why) {
    return WritePrivateProfileString(fs, windowsDir, "SETTINGS", "SaveSettings", "0", "PROGMAN.INI",
                                     why);
  });
  if (protectionError) *protectionError = done.protectionError;
  if (!done.acted) {
    if (err) *err = done.actionError;
    return SaveSettingsOff::NotWritten;
  }
  // Read again as the next start reads it: a restart for a setting that
  // still reads as on would only come back to this.
  IniLineStore store;
  ProgmanSettings settings;
  std::string why;
  if (!LoadProgmanIni(store, settings, windowsDir, fs, &why)) {
    if (err) *err = "PROGMAN.INI cannot be read again after SaveSettings=0 was written (" + why + ")";
    return SaveSettingsOff::StillOn;
  }
  if (settings.SaveSettings != 0) {
    if (err)
      *err = "PROGMAN.INI still has it on when read again after SaveSettings=0 was written";
    return SaveSettingsOff::StillOn;
  }
  return SaveSettingsOff::TurnedOff;
}

}  // namespace pmw
