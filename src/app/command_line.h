// The work behind the command line: starting a program after the password,
// and the parts of uninstalling that touch files and programs. The intro
// window asks the questions; these routines need no window.
#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"

namespace pmw {

// The file whose presence marks a folder with PMWarden's project source:
// uninstalling from there does not start the uninstall program.
constexpr const char kProjectMarker[] = "pmwarden.pro";

// True when `arguments` ask for uninstalling: the single word
// "-UNINSTALL", in any letter case.
bool IsUninstallRequest(const std::vector<std::string>& arguments);

// Starts the program named by the first argument with the rest, each
// exactly as given. Returns as WinExec does.
int RunLauncherCommand(const std::vector<std::string>& arguments);

// The box when the launcher's program could not be started (`code` as
// RunLauncherCommand returned it): which program, why, and what to mend.
std::string LauncherFailureText(const std::vector<std::string>& arguments, int code);
// The box when the installer's uninstall program could not be started
// after Program Manager was reset: the command, why, and how to finish.
std::string UninstallFailureText(const std::vector<std::string>& arguments, int code,
                                 const std::string& programDir);

// The launcher's command as a person reads it, to be told what the password
// will start: the arguments apart by blanks, one that is empty or holds a
// blank, a quote or a backslash in double quotes (with \" and \\ inside),
// control characters escaped so that none can break or redraw the line.
std::string ShownCommandLine(const std::vector<std::string>& arguments);

enum class BackupRestore { Restored, NoBackup, Failed };

// Moves the installer's backup programDir/PROGMAN.INI over
// windowsDir/PROGMAN.INI, across file systems too: a copy takes
// PROGMAN.INI's place in one step, so the current file stays until the
// backup has replaced it, and the backup is removed after. After a
// failure (reason in *err) both are as they were.
BackupRestore RestoreProgmanBackup(FileSystem& fs, const std::string& programDir,
                                   const std::string& windowsDir, std::string* err);

bool ProjectMarkerExists(FileSystem& fs, const std::string& programDir);

// The uninstall program and its log: windowsDir/unwise.exe with "/A" and
// programDir/install.log. A Windows executable in a Wine prefix runs under
// wine in that prefix, with the log as a path of the prefix's drives;
// anything else runs as a host program.
struct UninstallCommand {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // extra "NAME=value" entries
};
UninstallCommand MakeUninstallCommand(FileSystem& fs, const std::string& windowsDir,
                                      const std::string& programDir);

}  // namespace pmw
