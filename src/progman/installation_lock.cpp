/*
 * Takes an installation's exclusive lock file and settles what killed writers left before handing
 * the lock over, so a caller starts from whole files; failure gives nullptr and a message that
 * tells a busy lock from one that could not be taken.
 */
#include "progman/installation_lock.h"

#include "platform/file_services.h"
#include "progman/backups.h"
#include "progman/ini_lines.h"
#include "progman/write_protection.h"

namespace pmw {

std::unique_ptr<FileLock> LockInstallation(FileSystem& fs, const std::string& windowsDir,
                                           int waitMilliseconds, std::string* err,
                                           bool* heldByAnother) {
  const std::string path = ResolveName(fs, windowsDir, kLockFileName);
  std::string detail;
  bool held = false;
  std::unique_ptr<FileLock> lock = fs.lockExclusive(path, waitMilliseconds, &detail, &held);
  if (lock) {
    // Only under the lock: without it, a running writer's temporary file or half-made change would
    // pass for a leftover.
    TidyAfterKilledWriters(fs, windowsDir);
    return lock;
  }
  // Written on failure only; after success the caller's flag keeps its earlier value.
  if (heldByAnother) *heldByAnother = held;
  if (err) {
    if (held) {
      // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2.
      int seconds = (waitMilliseconds + 999) / 1000;
      *err = "PROGMAN.INI is being changed by another program (it holds " + path + "); waited " +
             std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
             ". Try again when it has finished";
    }
    else
      // Said so that it cannot be taken for a group that PMWarden locks.
      *err = "Cannot take the writers' lock file " + std::string(kLockFileName) +
             ", through which the writers of PROGMAN.INI take turns: " + detail;
  }
  return nullptr;
}

void TidyAfterKilledWriters(FileSystem& fs, const std::string& windowsDir) {
  NameResolver names(fs);
  RemoveEveryLeftoverOf(fs, {names.resolve(windowsDir, "PROGMAN.INI"),
                             names.resolve(windowsDir, "PROGMAN.EXE"),
                             JoinPath(windowsDir, kProtectionChangeFileName)});
  const std::string backups = BackupFolder(fs, windowsDir);
  if (fs.isDirectory(backups)) RemoveEveryLeftoverIn(fs, backups);
  // Comes after the removals, because SaveUnderProtection, which it may call, tells its save that
  // leftovers are already gone.
  CompleteInterruptedChange(windowsDir, fs, nullptr);
}

}  // namespace pmw
