#include "editor/activation_checks.h"

#include <thread>

#include "platform/process_services.h"
#include "platform/profile_string.h"
#include "progman/installation_lock.h"
#include "progman/write_protection.h"

namespace pmw {

bool TurnSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                         std::string* err, std::string* protectionError) {
  std::unique_ptr<FileLock> lock = LockInstallation(fs, windowsDir, kLockWaitMilliseconds, err);
  if (!lock) return false;
  ProtectedActionResult done = WithProtectionLifted(windowsDir, fs, writeProtect, [&](std::string* why) {
    return WritePrivateProfileString(fs, windowsDir, "SETTINGS", "SaveSettings", "0", "PROGMAN.INI",
                                     why);
  });
  if (protectionError) *protectionError = done.protectionError;
  if (!done.acted && err) *err = done.actionError;
  return done.acted;
}

bool RestartWindowsRetrying(const RestartPolicy& policy, Services& services) {
  for (int attempt = 0; attempt < policy.attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(policy.pause);
    if (ExitWindows(kEwRestartWindows, 0, services.env, services.app) != 0) return true;
  }
  return false;
}

}  // namespace pmw
