// What the lock editor does when it finds Program Manager's "Save Settings
// on Exit" on: the option turned off in PROGMAN.INI (the restart that
// follows is RestartWindowsRetrying, beside ExitWindows). The window
// decides when; this does the work without a window.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace pmw {

// Holding the installation's lock, removes the write protection, writes
// SaveSettings=0 into [SETTINGS] of PROGMAN.INI through the profile
// service, and protects the file again when `writeProtect` is set. False,
// with the reason in *err, when the lock or the write failed;
// *protectionError tells when PROGMAN.EXE could not be patched.
bool TurnSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                         std::string* err, std::string* protectionError = nullptr);
// The same for a caller that holds the installation's lock already.
bool WriteSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                          std::string* err, std::string* protectionError = nullptr);

// Told when every attempt was refused; the program then ends.
constexpr const char kRestartRefusedText[] =
    "Windows could not be restarted.\r\r"
    "Save Settings on Exit has been turned off in PROGMAN.INI, but Program Manager keeps it on "
    "until Windows restarts. Restart Windows, then start PMWarden again.";

}  // namespace pmw
