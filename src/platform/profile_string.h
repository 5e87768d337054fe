// WritePrivateProfileString with the Windows profile service's semantics,
// on bytes: section and key compared without regard to case, an existing
// key line gets the new value and every other line stays byte for byte, a
// missing key goes to the end of its section, a missing section to the end
// of the file. The file is saved as every whole file is (never truncated).
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace pmw {

// Which line holds a key, by the one rule the profile service, and so
// Program Manager, reads by: a line's key is the text before its first
// "=", without the blanks around it, in any letter case; a line without
// "=", or one beginning with ";" (a comment), holds no key. Every reader
// and writer of PROGMAN.INI's keys asks this, so none of them takes a
// line that Program Manager does not read as that key.
bool ProfileKeyOf(std::string_view line, std::string_view* key);
bool LineHoldsKey(std::string_view line, std::string_view key);
// Which line opens a section, by the same service: blanks around the line
// no part of it, "[", then the section's name up to the first "]",
// without the blanks around it (" [Settings]" and "[ settings ]; main"
// open [Settings]). A section runs to the next line that opens one.
bool ProfileSectionOf(std::string_view line, std::string_view* name);
// The value of a line that holds a key: the text after its first "=",
// without the blanks in front of it.
std::string_view ProfileValueOf(std::string_view line);

// The profile text with the key set, as a pure function of the old text.
std::string SetProfileString(const std::string& text, const std::string& section,
                             const std::string& key, const std::string& value);

// `file` without a folder means the file of that name in `windowsDir`
// (looked up without regard to case). A missing file is created.
bool WritePrivateProfileString(FileSystem& fs, const std::string& windowsDir,
                               const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file,
                               std::string* err);

}  // namespace pmw
