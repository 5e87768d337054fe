// Where the Windows installation and the program itself live on the host.
#pragma once

#include <string>

#include "platform/environment.h"
#include "platform/file_system.h"

namespace pmw {

// The Windows directory, without a trailing separator: $WINDIR when set;
// else the Wine prefix's drive_c/windows ($WINEPREFIX, or ~/.wine when it
// exists); else the current directory.
std::string GetWindowsDirectory(const Environment& env, FileSystem& fs);

// The Wine prefix in use, or "" when the Windows directory is not taken
// from one.
std::string WinePrefix(const Environment& env, FileSystem& fs);

// The Wine prefix that `windowsDir` belongs to (<prefix>/drive_c/windows
// in a folder with "dosdevices"), or "".
std::string WinePrefixOf(FileSystem& fs, const std::string& windowsDir);

// The directory part of a path: from the last character towards the front,
// stop at the first separator found, never looking at the first character,
// and keep the text up to and including it (with no separator after the
// first character, the first character alone).
std::string DirectoryPart(const std::string& path, char separator);

}  // namespace pmw
