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
// wait, or when the lock file cannot be made.
std::unique_ptr<FileLock> LockInstallation(FileSystem& fs, const std::string& windowsDir,
                                           int waitMilliseconds, std::string* err);

}  // namespace pmw
