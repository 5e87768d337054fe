// The write protection of PROGMAN.INI: its read-only attribute, together
// with a patch of Program Manager's warning about a write-protected
// PROGMAN.INI inside PROGMAN.EXE into a harmless text. The read-only
// attribute of PROGMAN.INI is the record of whether PROGMAN.EXE carries
// the harmless text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace pmw {

constexpr std::string_view kProtectedFileText =
    "The file progman.ini is write-protected. New settings can not be saved.";
constexpr std::string_view kStartText =
    "Press [ENTER] or click on the OK button to start.                      ";
constexpr size_t kProgmanRecordSize = 512;
constexpr uint64_t kMessageRecord = 107;
constexpr size_t kMessageByte = 250;
// The text's place in the file: byte 55034.
constexpr uint64_t kMessageOffset = kMessageRecord * kProgmanRecordSize + kMessageByte;

// Replaces `searchText` by `newText` at byte 250 of record 107 when, and
// only when, the record holds `searchText` there. The file is never
// written in place: the patched copy replaces it whole, with the old date
// and time stamp, so it is either the old file or the patched one. False
// when the file cannot be opened, positioned, read or written.
bool PatchProgmanMessage(FileSystem& fs, const std::string& progmanExe, std::string_view searchText,
                         std::string_view newText, std::string* err);

// Set and remove the protection. False with the reason when PROGMAN.EXE
// could not be patched: PROGMAN.INI's attribute is then left as it was
// (the windows tell it as "Unable to read PROGMAN.EXE"). Failures of the
// attribute services are not told. Protecting a read-only PROGMAN.INI,
// or unprotecting a writable one, changes nothing.
bool ProtectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err = nullptr);
bool UnprotectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err = nullptr);

// A protection failure as the windows tell it: PROGMAN.EXE that could not
// be patched in the box "Unable to read PROGMAN.EXE" (error, Cancel); any
// other reason (an attribute that could not be set) in the general error
// report. True when `error` is of the first kind.
inline bool IsUnreadableProgmanExe(const std::string& error) {
  return error.starts_with("Unable to read PROGMAN.EXE");
}

// The protection as the two files have it: on (PROGMAN.INI read-only and
// PROGMAN.EXE with the harmless text, or without a PROGMAN.EXE to patch
// in a Wine prefix), off (neither), or half (one of the two: set by hand,
// or left by a failure).
enum class Protection { Off, On, Half };
Protection ReadProtection(const std::string& windowsDir, FileSystem& fs);

// What an action done with the protection lifted came to.
struct ProtectedActionResult {
  bool acted = false;            // the action ran and succeeded
  std::string actionError;       // why not
  std::string protectionError;   // PROGMAN.EXE could not be patched (lifting or setting)
};

// The one way to change a protected installation: lifts the protection
// (a half one whole), runs `action`, then sets the protection as
// `protectAfter` asks: both halves agree then. When the action failed or
// never ran, both files go back exactly as they were.
ProtectedActionResult WithProtectionLifted(const std::string& windowsDir, FileSystem& fs,
                                           bool protectAfter,
                                           const std::function<bool(std::string* err)>& action);

}  // namespace pmw
