#include "app/startup_loading.h"

#include "access/password_helper.h"
#include "access/settings_record.h"
#include "platform/acting_user.h"
#include "platform/text.h"
#include "platform/windows_directory.h"

namespace pmw {

StartupOutcome LoadAtStartup(ProgramState& state, Services& services) {
  StartupOutcome outcome;
  auto notice = [&](MessageKind kind, std::string text, Buttons buttons) {
    outcome.notices.push_back({kind, std::move(text), buttons, 0});
  };
  state.ProgramFile = services.env.executablePath();
  state.ProgramDir = DirectoryPart(state.ProgramFile, '/');
  state.WindowsDir = GetWindowsDirectory(services.env, services.files) + "/";

  const RecordPlace place{state.ProgramDir, state.ProgramFile};
  RecordProblem problem;
  RecordOutcome record = LoadPassword(state.CurrentPassword, place, services.files, &problem);
  // An account that may not read the record (the packages' programs)
  // has the helper beside the program check the password.
  std::string unchecked;
  if (record == RecordOutcome::Unreadable &&
      LoadPasswordThroughHelper(state.CurrentPassword, place, &unchecked))
    record = RecordOutcome::Read;
  if (!unchecked.empty())
    outcome.stderrText +=
        "PMWarden: the password cannot be checked: " + EscapeControlCharacters(unchecked) + "\n";
  switch (record) {
    case RecordOutcome::Read:
      break;
    case RecordOutcome::CarriedOver:
      notice(MessageKind::Information, kCarriedOverText, kButtonOK);
      outcome.next = StartupOutcome::Next::EndNow;
      return outcome;
    case RecordOutcome::Unreadable:
      // Start-up goes on to its end; the program ends when its loop runs.
      // The box says what it always said; standard error says which file
      // and why, for whoever mends it.
      outcome.stderrText += "PMWarden: the settings record of " +
                            EscapeControlCharacters(problem.file) + " cannot be read: " +
                            EscapeControlCharacters(problem.reason) + "\n";
      notice(MessageKind::Error, "Unable to start PMWarden.  Please re-install it.", kButtonAbort);
      outcome.next = StartupOutcome::Next::Terminate;
      break;
  }
  // A start-up that cannot go on: standard error says why and how to mend
  // it, the box tells the user, and the program ends.
  auto stop = [&](std::string told, const std::string& box) {
    state.StartupFailure = std::move(told);
    outcome.stderrText += state.StartupFailure;
    notice(MessageKind::Error, box, kButtonAbort);
    outcome.next = StartupOutcome::Next::Terminate;
  };
  constexpr const char kUnreadable[] = "An error occurred while trying to read the PROGMAN.INI file.";

  // Root works on a user's folder with that user's rights from here on;
  // the record above was read with root's.
  std::string refusal, checked;
  ActingRefusal kind = ActingRefusal::Other;
  if (!ActAsOwnerOf(state.WindowsDir, services.env.variable("PMWARDEN_USER").value_or(""),
                    services.env.currentDirectory(), &checked, &refusal, &kind)) {
    if (kind == ActingRefusal::NoFolder)
      // No such folder (or none that can be looked at): told as a
      // PROGMAN.INI that cannot be read, with how to point PMWarden at one.
      stop(DescribeUnreadableProgmanIni(state.WindowsDir + "PROGMAN.INI",
                                        EscapeControlCharacters(refusal)),
           kUnreadable);
    else
      stop("PMWarden: " + EscapeControlCharacters(refusal) +
               (kind == ActingRefusal::SeveralCanChange
                    ? ", or name the user to work as: PMWARDEN_USER=USER pmwarden"
                    : "") +
               ".\n",
           "PMWarden cannot work on " + state.WindowsDir + ": " + refusal + ".");
    return outcome;
  }
  // From here on, the path that was checked.
  state.WindowsDir = checked;

  services.app.setHelpFile(state.ProgramDir + "PMWARDEN.HLP");
  state.Opened = std::make_unique<Installation>();

  std::string err;
  if (!ReadInstallation(services.files, state.WindowsDir, state.Opened.get(), &err)) {
    const std::string path = ProgmanIniPath(services.files, state.WindowsDir);
    stop(DescribeUnreadableProgmanIni(path, UnreadableReason(services.files, path, err)), kUnreadable);
  }
  return outcome;
}

std::string DescribeUnreadableProgmanIni(const std::string& path, const std::string& reason) {
  return "PMWarden: cannot read " + EscapeControlCharacters(path) + ": " + reason +
         ".\nPMWarden looks for PROGMAN.INI in the Windows directory: $WINDIR when set, else "
         "the Wine prefix's drive_c/windows ($WINEPREFIX, or ~/.wine), else the current "
         "folder.\nPoint it at yours, for example: WINDIR=/path/to/WINDOWS pmwarden\n";
}


void CloseFile(ProgramState& state) { state.Opened.reset(); }

}  // namespace pmw
