#include "app/startup_reading.h"

#include <cstdio>

#include "platform/acting_user.h"
#include "platform/text.h"
#include "platform/user_config.h"
#include "platform/windows_directory.h"

namespace pmw {

namespace {

// The folder chooser until it gives a Windows directory or is cancelled;
// each other folder is refused in a box and the chooser comes back.
std::optional<std::string> ChooseWindowsDirectory(Services& services) {
  std::string start = services.env.variable("HOME").value_or("");
  for (;;) {
    std::optional<std::string> folder =
        services.folders.chooseFolder({"Choose the Windows directory", start});
    if (!folder) return std::nullopt;
    std::string windowsDir, refusal;
    if (WindowsDirectoryIn(services.files, *folder, &windowsDir, &refusal)) return windowsDir;
    services.messages.show(RefusedFolderMessage(refusal));
    start = *folder;
  }
}

}  // namespace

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
  StartupOutcome outcome = LoadAtStartup(state, services);
  bool chosen = false;
  // Started from the desktop's menu nobody sees standard error: the boxes
  // say which file was tried, and where the user may, another folder is
  // chosen and the start made again on it.
  while (outcome.progmanIniUnreadable) {
    StartupOutcome told = outcome;
    told.next = StartupOutcome::Next::GoOn;
    TellStartup(told, services);
    const bool canChoose = MayChooseWindowsDirectory(state);
    if (services.messages.show(ProgmanIniTriedMessage(outcome, state, canChoose)) !=
            ModalResult::Yes ||
        !canChoose)
      break;
    std::optional<std::string> windowsDir = ChooseWindowsDirectory(services);
    if (!windowsDir) break;
    state.ChosenWindowsDir = *windowsDir;
    chosen = true;
    outcome = LoadAtStartup(state, services);
  }
  if (outcome.progmanIniUnreadable) {
    // Told already: the program ends as it always did.
    services.app.terminate();
    return;
  }
  TellStartup(outcome, services);
  if (!chosen || outcome.next != StartupOutcome::Next::GoOn) return;
  std::string folder = state.WindowsDir;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string why;
  bool remembered = false;
  {
    // The configuration is the account's that started PMWarden, not that
    // of the folder's owner whose rights root may have taken for it.
    RootRights own;
    remembered = RememberWindowsDirectory(services.env, services.files, folder, &why);
  }
  if (!remembered) {
    std::fprintf(stderr, "PMWarden: %s is not remembered for the next start: %s\n",
                 EscapeControlCharacters(folder).c_str(), EscapeControlCharacters(why).c_str());
    services.messages.show(NotRememberedMessage(folder, why));
  }
}

}  // namespace pmw
