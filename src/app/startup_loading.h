// The start-up loading that the intro window runs when it is created, and
// the clean-up when it is destroyed. The loading shows and prints
// nothing: it says what is to be told and how the program goes on, and
// the windows' side tells it.
#pragma once

#include <string>
#include <vector>

#include "app/program_state.h"
#include "platform/message_box.h"
#include "platform/services.h"

namespace pmw {

struct StartupOutcome {
  enum class Next {
    GoOn,       // the intro window is shown
    EndNow,     // the program ends at once, with exit code 0
    Terminate,  // the program ends when its loop runs
  };
  Next next = Next::GoOn;
  std::vector<Message> notices;  // the boxes to show, in turn
  std::string stderrText;  // for standard error; "" when nothing
  // PROGMAN.INI could not be read, and nothing else stops the start: the
  // file tried and why, for the windows to say and to offer another folder.
  bool progmanIniUnreadable = false;
  std::string triedFile;
  std::string triedReason;
};

// The box after "An error occurred while trying to read the PROGMAN.INI
// file.": which file was tried, why that folder, and the way out. With
// `canChoose` it asks (Yes, No) whether to choose the Windows directory.
Message ProgmanIniTriedMessage(const StartupOutcome& outcome, const ProgramState& state,
                               bool canChoose);

// The box after a chosen folder that is no Windows directory.
Message RefusedFolderMessage(const std::string& refusal);

// The box when the chosen folder works but cannot be remembered.
Message NotRememberedMessage(const std::string& windowsDir, const std::string& reason);

// Whether the user may choose the Windows directory in the windows: it was
// not named by WINDIR or WINEPREFIX, which the choice would not outweigh
// at the next start, and root has not taken another account's rights for
// the folder tried (a second folder would be worked on with them).
bool MayChooseWindowsDirectory(const ProgramState& state);

// Finds the program's and the Windows directory, loads the password, names
// the help file, reads the write-protect state and loads PROGMAN.INI. A
// record carried over from an earlier version ends the start at once
// (EndNow); a failure lets it go on to its end where it can, and asks the
// program to terminate.
StartupOutcome LoadAtStartup(ProgramState& state, Services& services);

void CloseFile(ProgramState& state);

// What standard error tells when PROGMAN.INI cannot be read: the file
// tried, why, and how to point PMWarden at a Windows directory.
std::string DescribeUnreadableProgmanIni(const std::string& path, const std::string& reason);

}  // namespace pmw
