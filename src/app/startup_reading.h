// The intro window's start-up, on the windows' side: the loading, then
// what it asks to be told, printed and shown, and the program ended when
// it asks for that.
#pragma once

#include "app/program_state.h"
#include "app/startup_loading.h"
#include "platform/services.h"

namespace pmw {

// LoadAtStartup, then the outcome told: standard error first, then each
// box in turn; a carried-over record ends the program (app.ended()), a
// failure leaves app.terminationRequested() set.
void ReadFile(ProgramState& state, Services& services);

// Tells an outcome as ReadFile does.
void TellStartup(const StartupOutcome& outcome, Services& services);

}  // namespace pmw
