#include "app/startup_reading.h"

#include <cstdio>

namespace pmw {

void TellStartup(const StartupOutcome& outcome, Services& services) {
  if (!outcome.stderrText.empty()) std::fputs(outcome.stderrText.c_str(), stderr);
  for (const Message& notice : outcome.notices) services.messages.show(notice);
  switch (outcome.next) {
    case StartupOutcome::Next::GoOn: break;
    case StartupOutcome::Next::EndNow: services.app.endNow(0); break;
    case StartupOutcome::Next::Terminate: services.app.terminate(); break;
  }
}

void ReadFile(ProgramState& state, Services& services) {
  TellStartup(LoadAtStartup(state, services), services);
}

}  // namespace pmw
