// One writer at a time on an installation: every read-modify-write of
// PROGMAN.INI (and of the protection that goes with it), by either
// program, holds the advisory lock of PMWARDEN.LCK beside PROGMAN.INI.
// A second writer waits a bounded time, then gives up with a reason.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace pmw {

constexpr const char kLockFileName[] = "PMWARDEN.LCK";
constexpr int kLockWaitMilliseconds = 10000;

// Takes the lock of the installation in `windowsDir`; nullptr with a
// message fit for the user when another program kept it for the whole
// wait (*heldByAnother set), or when the lock file cannot be made.
// Holding it, no other writer runs: what killed writers left is cleared
// first (TidyAfterKilledWriters).
std::unique_ptr<FileLock> LockInstallation(FileSystem& fs, const std::string& windowsDir,
                                           int waitMilliseconds, std::string* err,
                                           bool* heldByAnother = nullptr);

// For a writer that holds the lock: removes every temporary file that a
// killed save left of the files writers save under it (PROGMAN.INI,
// PROGMAN.EXE, the record of a change of the protection, the copies in
// PMWARDEN.BAK), whichever process made it, and completes a change of the
// write protection that was killed half-way. A completion that fails is
// left to the next writer (check tells it).
void TidyAfterKilledWriters(FileSystem& fs, const std::string& windowsDir);

}  // namespace pmw
