// The write protection of PROGMAN.INI: its read-only attribute, together
// with a patch of Program Manager's warning about a write-protected
// PROGMAN.INI inside PROGMAN.EXE into a harmless text. The read-only
// attribute of PROGMAN.INI is the record of whether PROGMAN.EXE carries
// the harmless text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_services.h"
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

// Set and remove the protection: PROGMAN.EXE patched first, then
// PROGMAN.INI's attribute set (see SaveUnderProtection for why in this
// order). False with the reason when PROGMAN.EXE cannot take the patch:
// nothing is changed then. Failures of the attribute services are not
// told. Protecting a read-only PROGMAN.INI, or unprotecting a writable
// one, changes nothing.
// *progmanExeFailed tells a PROGMAN.EXE that could not take the patch
// from an attribute that could not be set.
bool ProtectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err = nullptr,
                       bool* progmanExeFailed = nullptr);
bool UnprotectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err = nullptr,
                         bool* progmanExeFailed = nullptr);

// The protection as the two files have it: on (PROGMAN.INI read-only and
// PROGMAN.EXE with the harmless text, or without a PROGMAN.EXE to patch
// in a Wine prefix), off (neither), or half (one of the two: set by hand,
// or left by a change that was killed between its two files).
enum class Protection { Off, On, Half };
Protection ReadProtection(const std::string& windowsDir, FileSystem& fs);

// A change of the protection touches two files, which no file system
// changes at once. Before it touches the first, it records what it was
// asked for in this file beside PROGMAN.INI, and removes the record when
// both are done: a half protection with a record is a change that was
// killed half-way, and is completed towards what was asked.
constexpr const char kProtectionChangeFileName[] = "PMWARDEN.CHG";

// What a killed change was bringing the protection to (true: on), when
// the protection is half and a record says so; nothing otherwise.
std::optional<bool> InterruptedProtectionChange(const std::string& windowsDir, FileSystem& fs);

// The protection a writer starts from: what an interrupted change was
// asked for, else PROGMAN.INI's read-only attribute.
bool ProtectionAsAsked(const std::string& windowsDir, FileSystem& fs);

// For a writer that holds the installation's lock: completes a change of
// the protection that a killed writer left half done, and forgets a
// record of one that had touched neither file or both. A read-only
// PROGMAN.EXE that the killed change had made writable to patch it is
// read-only again. False with the reason when it cannot be completed (it
// stays for the next writer).
bool CompleteInterruptedChange(const std::string& windowsDir, FileSystem& fs, std::string* err);

// What a save done under the protection came to.
struct ProtectedActionResult {
  bool acted = false;            // the save ran and succeeded
  std::string actionError;       // why not
  std::string protectionError;   // PROGMAN.EXE could not be patched, or put back
  // protectionError is PROGMAN.EXE's (it could not be read, patched or
  // put back), not PROGMAN.INI's attribute.
  bool progmanExeFailed = false;
};

// The one way to change a protected installation: `save` saves
// PROGMAN.INI once through SaveFileAtomically with the options it is
// given, which write the new file read-only (protected) or writable as
// `protectAfter` asks and put it in place by rename: PROGMAN.INI is never
// writable on the way. PROGMAN.EXE is touched only when the protection
// itself changes, before the save: a PROGMAN.EXE that cannot take the
// patch is refused before anything is written, and a failed save puts it
// back. Between the two files the record above tells what was asked.
ProtectedActionResult SaveUnderProtection(
    const std::string& windowsDir, FileSystem& fs, bool protectAfter,
    const std::function<bool(const SaveOptions& save, std::string* err)>& save);

}  // namespace pmw
