// The account's own configuration of PMWarden's windows: the Windows
// directory the user chose from the folder chooser, kept for the next
// start in $XDG_CONFIG_HOME/pmwarden/pmwarden.conf (~/.config when the
// variable is unset or not absolute). The file is the account's own, 0600,
// in a folder of 0700, and replaced whole; root keeps one only on a path
// that no one else can change, and reads none from a user's folder.
#pragma once

#include <string>

#include "platform/environment.h"
#include "platform/file_system.h"

namespace pmw {

// The configuration file's path; "" when there is no home folder to put it in.
std::string UserConfigPath(const Environment& env);

// The remembered Windows directory into *dir ("" when none is). False, with
// *dir "", when a file is there that cannot be used: *err says why.
bool ReadRememberedWindowsDirectory(const Environment& env, FileSystem& fs, std::string* dir,
                                    std::string* err);

// Remembers `windowsDir` for the next start; false with the reason when it
// cannot be kept (nothing is then changed).
bool RememberWindowsDirectory(const Environment& env, FileSystem& fs, const std::string& windowsDir,
                              std::string* err);

}  // namespace pmw
