// The start-up loading that the intro window runs when it is created, and
// the clean-up when it is destroyed.
#pragma once

#include "app/program_state.h"
#include "platform/services.h"

namespace pmw {

// Finds the program's and the Windows directory, loads the password, names
// the help file, reads the write-protect state and loads PROGMAN.INI. A
// failure is told to the user and leaves app.terminationRequested() set;
// a record carried over from an earlier version ends the program
// (app.ended()).
void ReadFile(ProgramState& state, Services& services);

void CloseFile(ProgramState& state);

// What standard error tells when PROGMAN.INI cannot be read: the file
// tried, why, and how to point PMWarden at a Windows directory.
std::string DescribeUnreadableProgmanIni(const std::string& path, const std::string& reason);

}  // namespace pmw
