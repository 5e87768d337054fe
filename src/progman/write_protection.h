// The write protection of PROGMAN.INI: its read-only attribute, together
// with a patch of Program Manager's warning about a write-protected
// PROGMAN.INI inside PROGMAN.EXE into a harmless text. The read-only
// attribute of PROGMAN.INI is the record of whether PROGMAN.EXE carries
// the harmless text.
#pragma once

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

// Replaces `searchText` by `newText` at byte 250 of record 107 when, and
// only when, the record holds `searchText` there. The file is never
// written in place: the patched copy replaces it whole, with the old date
// and time stamp, so it is either the old file or the patched one. False
// when the file cannot be opened, positioned, read or written.
bool PatchProgmanMessage(FileSystem& fs, const std::string& progmanExe, std::string_view searchText,
                         std::string_view newText, std::string* err);

void ProtectProgmanIni(const std::string& windowsDir, Services& services);
void UnprotectProgmanIni(const std::string& windowsDir, Services& services);

}  // namespace pmw
