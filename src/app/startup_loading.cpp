#include "app/startup_loading.h"

#include <cstdio>

#include "access/password_helper.h"
#include "access/settings_record.h"
#include "platform/acting_user.h"
#include "platform/text.h"
#include "platform/windows_directory.h"

namespace pmw {

void ReadFile(ProgramState& state, Services& services) {
  state.ProgramFile = services.env.executablePath();
  state.ProgramDir = DirectoryPart(state.ProgramFile, '/');
  state.WindowsDir = GetWindowsDirectory(services.env, services.files) + "/";

  const RecordPlace place{state.ProgramDir, state.ProgramFile};
  RecordProblem problem;
  RecordOutcome outcome = LoadPassword(state.CurrentPassword, place, services.files, &problem);
  // An account that may not read the record (the packages' programs)
  // has the helper beside the program check the password.
  std::string unchecked;
  if (outcome == RecordOutcome::Unreadable &&
      LoadPasswordThroughHelper(state.CurrentPassword, place, &unchecked))
    outcome = RecordOutcome::Read;
  if (!unchecked.empty())
    std::fprintf(stderr, "PMWarden: the password cannot be checked: %s\n",
                 EscapeControlCharacters(unchecked).c_str());
  switch (outcome) {
    case RecordOutcome::Read:
      break;
    case RecordOutcome::CarriedOver:
      ShowMessage(services.messages, MessageKind::Information, kCarriedOverText, kButtonOK);
      services.app.endNow(0);
      return;
    case RecordOutcome::Unreadable:
      // Start-up goes on to its end; the program ends when its loop runs.
      // The box says what it always said; standard error says which file
      // and why, for whoever mends it.
      std::fprintf(stderr, "PMWarden: the settings record of %s cannot be read: %s\n",
                   EscapeControlCharacters(problem.file).c_str(),
                   EscapeControlCharacters(problem.reason).c_str());
      ShowMessage(services.messages, MessageKind::Error,
                  "Unable to start PMWarden.  Please re-install it.", kButtonAbort);
      services.app.terminate();
      break;
  }
  // A start-up that cannot go on: standard error says why and how to mend
  // it, the box tells the user, and the program ends.
  auto stop = [&](std::string told, const std::string& box) {
    state.StartupFailure = std::move(told);
    std::fputs(state.StartupFailure.c_str(), stderr);
    ShowMessage(services.messages, MessageKind::Error, box, kButtonAbort);
    services.app.terminate();
  };
  constexpr const char kUnreadable[] = "An error occurred while trying to read the PROGMAN.INI file.";

  // Root works on a user's folder with that user's rights from here on;
  // the record above was read with root's.
  std::string refusal, checked;
  if (!ActAsOwnerOf(state.WindowsDir, services.env.variable("PMWARDEN_USER").value_or(""),
                    services.env.currentDirectory(), &checked, &refusal)) {
    if (refusal.starts_with("Cannot examine") || refusal.starts_with("cannot tell"))
      // No such folder (or none that can be looked at): told as a
      // PROGMAN.INI that cannot be read, with how to point PMWarden at one.
      stop(DescribeUnreadableProgmanIni(state.WindowsDir + "PROGMAN.INI",
                                        EscapeControlCharacters(refusal)),
           kUnreadable);
    else
      stop("PMWarden: " + EscapeControlCharacters(refusal) +
               (refusal.starts_with("refusing")
                    ? ", or name the user to work as: PMWARDEN_USER=USER pmwarden"
                    : "") +
               ".\n",
           "PMWarden cannot work on " + state.WindowsDir + ": " + refusal + ".");
    return;
  }
  // From here on, the path that was checked.
  state.WindowsDir = checked;

  services.app.setHelpFile(state.ProgramDir + "PMWARDEN.HLP");
  state.Ini = std::make_unique<IniLineStore>();

  std::string err;
  if (!LoadProgmanIniWithAttribute(*state.Ini, state.Settings, state.WindowsDir, services.files,
                                   &err)) {
    const std::string path = ProgmanIniPath(services.files, state.WindowsDir);
    stop(DescribeUnreadableProgmanIni(path, UnreadableReason(services.files, path, err)), kUnreadable);
  }
}

std::string DescribeUnreadableProgmanIni(const std::string& path, const std::string& reason) {
  return "PMWarden: cannot read " + EscapeControlCharacters(path) + ": " + reason +
         ".\nPMWarden looks for PROGMAN.INI in the Windows directory: $WINDIR when set, else "
         "the Wine prefix's drive_c/windows ($WINEPREFIX, or ~/.wine), else the current "
         "folder.\nPoint it at yours, for example: WINDIR=/path/to/WINDOWS pmwarden\n";
}


void CloseFile(ProgramState& state) { state.Ini.reset(); }

}  // namespace pmw
