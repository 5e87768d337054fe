// PROGMAN.INI held as lines: the lines as read (written back) and their
// upper-case mirror (searched), index for index. Indexes never shift after
// loading: nothing is inserted or deleted, lines are only replaced, and
// replacements reach IniLines only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_system.h"
#include "progman/progman_settings.h"

namespace pmw {

struct IniLineStore {
  std::vector<std::string> IniLines;
  std::vector<std::string> IniLinesUpper;
  // PROGMAN.INI's bytes as last read or saved, to tell whether another
  // program has changed the file since.
  std::string DiskText;
};

constexpr size_t kMaxLineLength = 255;
constexpr const char kNullText[] = "-NULL";

// The reading rules: a line ends at LF, CR or CRLF; a NUL or Ctrl-Z byte
// ends the text; a line keeps at most its first 255 characters.
std::vector<std::string> SplitIniText(std::string_view text);
// Every line followed by CR LF.
std::string JoinIniLines(const std::vector<std::string>& lines);

// Index of the first line of IniLinesUpper that opens `section` ("[Name]")
// as the profile service reads headers (ProfileSectionOf), without regard
// to case, or -1.
long FindHeader(const IniLineStore& store, std::string_view section);

// Fills the store from windowsDir/PROGMAN.INI and the settings from it,
// appending a missing [Restrictions] section at the end of the file (after
// one empty line, unless the file ends in one), and a
// missing restriction key at the end of its section. An unreadable file is
// false with the host's reason in *err (UnreadableReason words it), and
// SaveSettings is then on, so that the editor is not used.
bool LoadProgmanIni(IniLineStore& store, ProgmanSettings& settings, const std::string& windowsDir,
                    FileSystem& fs, std::string* err = nullptr);

// The start-up loading: WriteProtect from PROGMAN.INI's read-only
// attribute (or as a killed change of it was asked: ProtectionAsAsked),
// then LoadProgmanIni.
bool LoadProgmanIniWithAttribute(IniLineStore& store, ProgmanSettings& settings,
                                 const std::string& windowsDir, FileSystem& fs, std::string* err);

// The index just past a section: the next line that opens a section
// (ProfileSectionOf), or the end of the file. Every key is looked up and written within it.
size_t SectionEnd(const IniLineStore& store, long header);

// The value of the key in the section (looked up in the upper-case lines),
// from the first line of the section that holds the key as Program Manager
// reads a key (ProfileKeyOf), or "-NULL" when none does. A comment, a
// longer key or a key that merely stands in a line is no match.
std::string FindKeyText(const IniLineStore& store, std::string_view section, std::string_view key);
// -1 when the key is missing, 0 when its text is not a number in the
// signed 16-bit range, else the number. *outOfRange, when given, tells a
// number outside that range apart from no number at all.
int16_t ReadKeyValue(const IniLineStore& store, std::string_view section, std::string_view key,
                     bool* outOfRange = nullptr);
// Writes key=value over the first line of [Restrictions] that holds the
// key, by the same rule as FindKeyText; nothing when none does.
void SetRestrictionLine(IniLineStore& store, std::string_view key, int value);

// Writes IniLines to windowsDir/PROGMAN.INI through the safe save routine,
// after keeping the file as it was in PMWARDEN.BAK; when that copy cannot
// be made, nothing is written and the reason names the folder. `options`
// are those SaveUnderProtection gives.
bool SaveProgmanIni(const IniLineStore& store, const std::string& windowsDir, FileSystem& fs,
                    std::string* err, const SaveOptions& options = {});

// Why PROGMAN.INI at `path` could not be read, in words for the user:
// "there is no such file", "it is a folder, not a file", "permission
// denied", not a regular file, or the host's reason. Each program adds
// how to point it at a Windows directory in its own words.
std::string UnreadableReason(FileSystem& fs, const std::string& path, const std::string& readError);

// PROGMAN.INI is no longer the file the store holds: its bytes differ
// from DiskText, or it cannot be read, or its read-only attribute is not
// `readOnlyAsKnown`.
bool ProgmanIniChangedOnDisk(const IniLineStore& store, bool readOnlyAsKnown,
                             const std::string& windowsDir, FileSystem& fs);

// The host path of PROGMAN.INI in a Windows directory.
std::string ProgmanIniPath(FileSystem& fs, const std::string& windowsDir);

}  // namespace pmw
