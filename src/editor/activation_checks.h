// What the lock editor does when it finds Program Manager's "Save Settings
// on Exit" on: the option turned off in PROGMAN.INI (the restart that
// follows is RestartWindowsRetrying, beside ExitWindows). The window
// decides when; this does the work without a window.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace pmw {

// What turning Save Settings on Exit off came to: off as PROGMAN.INI
// reads again after the write; nothing written (the lock or the write
// failed); or written, but the file read again still has it on, so that a
// restart would bring Program Manager back with it on; or refused, the
// file being none of Program Manager's (a NUL byte), as every change of
// either program refuses it, in the same words. The write keeps every
// other byte, so a file only some other save would damage is written.
enum class SaveSettingsOff { TurnedOff, NotWritten, StillOn, Refused };

// Holding the installation's lock, removes the write protection, writes
// SaveSettings=0 into [SETTINGS] of PROGMAN.INI through the profile
// service, protects the file again when `writeProtect` is set, and reads
// the file again. The reason in *err unless TurnedOff; *protectionError
// tells when the protection could not be kept, *progmanExeFailed whether
// that was PROGMAN.EXE's doing.
SaveSettingsOff TurnSaveSettingsOff(const std::string& windowsDir, bool writeProtect, FileSystem& fs,
                                    std::string* err, std::string* protectionError = nullptr,
                                    bool* progmanExeFailed = nullptr);
// The same for a caller that holds the installation's lock already.
SaveSettingsOff WriteSaveSettingsOff(const std::string& windowsDir, bool writeProtect,
                                     FileSystem& fs, std::string* err,
                                     std::string* protectionError = nullptr,
                                     bool* progmanExeFailed = nullptr);

// Told when every attempt was refused; the program then ends.
constexpr const char kRestartRefusedText[] =
    "Windows could not be restarted.\r\r"
    "Save Settings on Exit has been turned off in PROGMAN.INI, but Program Manager keeps it on "
    "until Windows restarts. Restart Windows, then start PMWarden again.";

// Told, with the reason after it, when SaveSettings=0 was written but the
// file still reads as on; the program then ends without a restart.
constexpr const char kSaveSettingsStillOnText[] =
    "Save Settings on Exit could not be turned off: ";
constexpr const char kSaveSettingsStillOnEnd[] =
    ".\r\rWindows is not restarted, as Program Manager would start with it on again. Turn it off "
    "in Program Manager's Options menu, then start PMWarden again.";

}  // namespace pmw
