// The program-wide values, in one place. The entry makes one; a test makes
// a fresh one for each case. Each value has one writer: start-up fills the
// directories, the password and the installation; later windows update them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "access/password.h"
#include "editor/installation.h"
#include "platform/process_services.h"
#include "platform/windows_directory.h"
#include "progman/installation_lock.h"

namespace pmw {

struct ProgramState {
  std::string ProgramDir;   // the executable's folder, ending in "/"
  std::string ProgramFile;  // the executable itself (holds the settings record)
  std::string WindowsDir;   // the Windows directory, ending in "/"
  // What named it; and the folder the user chose in this run, which the
  // start-up takes instead ("" when none was chosen).
  WindowsDirectorySource WindowsDirSource = WindowsDirectorySource::CurrentFolder;
  std::string ChosenWindowsDir;
  Password CurrentPassword;
  bool PasswordAccepted = false;
  bool UninstallMode = false;
  // The command line after the program's own name, as the host gave it.
  std::vector<std::string> Arguments;
  // How a refused restart of Windows is asked for again.
  RestartPolicy Restart;
  // How long a write waits for another program's to finish.
  int LockWaitMilliseconds = kLockWaitMilliseconds;
  // What standard error is to tell when start-up refused to go on.
  std::string StartupFailure;
  // The installation as read: made by start-up, read again by the lock
  // editor, changed by its OK, freed at the end.
  std::unique_ptr<Installation> Opened;
};

}  // namespace pmw
