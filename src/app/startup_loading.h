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
};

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
