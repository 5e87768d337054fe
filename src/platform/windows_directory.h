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

// What named the Windows directory, so that a failure can say why that
// folder was tried and whether the user may choose another.
enum class WindowsDirectorySource {
  Windir,            // $WINDIR
  WinePrefixNamed,   // $WINEPREFIX
  Remembered,        // the folder the user chose at an earlier start
  Chosen,            // the folder the user has just chosen, in this run
  HomeWine,          // ~/.wine
  CurrentFolder,     // the folder PMWarden was started in
};

struct FoundWindowsDirectory {
  std::string path;  // without a trailing separator
  WindowsDirectorySource source = WindowsDirectorySource::CurrentFolder;
};

// GetWindowsDirectory with the folder the user chose earlier (`remembered`,
// "" when none) after the variables and before ~/.wine and the current
// folder: a choice made in the windows outweighs a guess, never a
// variable set on purpose.
FoundWindowsDirectory FindWindowsDirectory(const Environment& env, FileSystem& fs,
                                           const std::string& remembered);

// The Windows directory in a folder the user chose: the folder itself when
// it holds PROGMAN.INI, else a Wine prefix's drive_c/windows that does
// (names in any case). False with the words of the refusal otherwise.
bool WindowsDirectoryIn(FileSystem& fs, const std::string& folder, std::string* windowsDir,
                        std::string* refusal);

// The Windows directory as the windows name it: the folder, and whether
// it is a Wine prefix's or a folder of DOS drives, with the prefix or C:.
struct WindowsDirectoryNames {
  std::string directory;  // without a trailing separator
  bool winePrefix = false;
  std::string kind;       // "Wine prefix /p" or "DOS drive folder; C: is /c"
  std::string shortKind() const { return winePrefix ? "Wine prefix" : "DOS drive folder"; }
  // "Windows directory: <directory> (<kind>)"
  std::string line() const { return "Windows directory: " + directory + " (" + kind + ")"; }
};
WindowsDirectoryNames NameWindowsDirectory(const Environment& env, FileSystem& fs,
                                           const std::string& windowsDir);

// The Wine prefix whose drives a Windows directory is seen through: the
// named $WINEPREFIX (with $WINDIR only when both are set); else, with no
// $WINDIR, the prefix that the directory itself lies in; else "".
std::string DrivesPrefix(const Environment& env, FileSystem& fs, const std::string& windowsDir);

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
