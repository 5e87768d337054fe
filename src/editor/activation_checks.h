// What the lock editor does when it finds Program Manager's "Save Settings
// on Exit" on: the option turned off in PROGMAN.INI, and a restart of
// Windows asked for until it is accepted or the attempts run out. The
// window decides when; these routines do the work without a window.
#pragma once

#include <chrono>
#include <string>

#include "platform/services.h"

namespace pmw {

// How often a refused restart is asked for again, and how long to wait in
// between: a refusal comes from the restart command, and asking again at
// once, for ever, would only spin.
struct RestartPolicy {
  int attempts = 5;
  std::chrono::milliseconds pause{1000};
};

// Holding the installation's lock, removes the write protection, writes
// SaveSettings=0 into [SETTINGS] of PROGMAN.INI through the profile
// service, and protects the file again when `writeProtect` is set. False,
// with the reason in *err, when the lock or the write failed;
// *protectionError tells when PROGMAN.EXE could not be patched.
bool TurnSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                         std::string* err, std::string* protectionError = nullptr);

// Asks for the restart of Windows up to policy.attempts times. True when
// it was accepted (the application has been ended), false when every
// attempt was refused.
bool RestartWindowsRetrying(const RestartPolicy& policy, Services& services);

// Told when every attempt was refused; the program then ends.
constexpr const char kRestartRefusedText[] =
    "Windows could not be restarted.\r\r"
    "Save Settings on Exit has been turned off in PROGMAN.INI, but Program Manager keeps it on "
    "until Windows restarts. Restart Windows, then start PMWarden again.";

}  // namespace pmw
