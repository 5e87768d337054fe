/*
 * Switches Save Settings on Exit off in three steps: a file of the wrong shape is refused, the key
 * is set in a save made under the write protection, and the installation is read again to see
 * whether the setting took. The locking function only wraps the other, whose caller must hold the
 * lock until it returns.
 */
#include "editor/activation_checks.h"

#include "editor/installation.h"
#include "platform/file_services.h"
#include "platform/process_services.h"
#include "platform/profile_string.h"
#include "platform/text.h"
#include "progman/backups.h"
#include "progman/file_shape.h"
#include "progman/ini_lines.h"
#include "progman/installation_lock.h"
#include "progman/write_protection.h"

namespace pmw {

SaveSettingsOff TurnSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                                    std::string* err, std::string* protectionError,
                                    bool* progmanExeFailed) {
  // Cleared here because a failed lock returns before the inner function could set it.
  if (progmanExeFailed) *progmanExeFailed = false;
  std::unique_ptr<FileLock> lock = LockInstallation(fs, windowsDir, kLockWaitMilliseconds, err);
  if (!lock) return SaveSettingsOff::NotWritten;
  return WriteSaveSettingsOff(windowsDir, writeProtect, fs, err, protectionError, progmanExeFailed);
}

SaveSettingsOff WriteSaveSettingsOff(const std::string& windowsDir, bool writeProtect,
                                     FileSystem& fs, std::string* err,
                                     std::string* protectionError, bool* progmanExeFailed) {
  {
    const std::string path = ResolveName(fs, windowsDir, "PROGMAN.INI");
    std::string text;
    // A missing file passes, and the save below starts from empty text; one that cannot be read is
    // left for the save to report.
    if (fs.exists(path) && ReadWholeFile(fs, path, &text, nullptr)) {
      IniShape shape = ShapeOfProgmanIni(text);
      shape.lossy.clear();  // every byte is kept by this write
      if (const std::string refusal = RefusalToWrite(shape, EscapeControlCharacters(path));
          !refusal.empty()) {
        // Nothing has been touched yet, and protectionError and progmanExeFailed keep whatever the
        // caller put in them.
        if (err) *err = refusal;
        return SaveSettingsOff::Refused;
      }
    }
  }
  // As WritePrivateProfileString sets the key, saved under the protection.
  ProtectedActionResult done =
      SaveUnderProtection(windowsDir, fs, writeProtect, [&](const SaveOptions& save, std::string* why) {
        const std::string path = ResolveName(fs, windowsDir, "PROGMAN.INI");
        std::string text;
        if (fs.exists(path) && !ReadWholeFile(fs, path, &text, why)) return false;
        const std::string changed = SetProfileString(text, "SETTINGS", "SaveSettings", "0");
        // Kept first, as every save of PROGMAN.INI keeps the file it replaces.
        if (changed != text && !BackupProgmanIni(fs, windowsDir, nullptr, why)) return false;
        return SaveFileAtomically(fs, path, changed, save, why);
      });
  // Passed on whatever the outcome, so a caller has to look at it even after TurnedOff.
  if (protectionError) *protectionError = done.protectionError;
  if (progmanExeFailed) *progmanExeFailed = done.progmanExeFailed;
  if (!done.acted) {
    if (err) *err = done.actionError;
    return SaveSettingsOff::NotWritten;
  }
  // Read again as the next start reads it: a restart for a setting that
  // still reads as on would only come back to this.
  Installation again;
  std::string why;
  // A file that cannot be read back counts as StillOn, since nothing shows that the setting took.
  if (!ReadInstallation(fs, windowsDir, &again, &why)) {
    if (err) *err = "PROGMAN.INI cannot be read again after SaveSettings=0 was written (" + why + ")";
    return SaveSettingsOff::StillOn;
  }
  if (again.settings.SaveSettings != 0) {
    if (err)
      *err = "PROGMAN.INI still has it on when read again after SaveSettings=0 was written";
    return SaveSettingsOff::StillOn;
  }
  return SaveSettingsOff::TurnedOff;
}

}  // namespace pmw
