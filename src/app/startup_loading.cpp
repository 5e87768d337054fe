/*
 * Finds the program's folder and the Windows directory, reads the password record, takes the
 * rights of the folder's owner and reads PROGMAN.INI into ProgramState. Messages are gathered in a
 * StartupOutcome for the caller to tell. The order is fixed: the record is read before the rights
 * change, and PROGMAN.INI after it, from the path that was checked. When PROGMAN.INI cannot be
 * read, the outcome carries the file and the reason, from which the message builders here make the
 * boxes that offer a way out. The caller may then set ChosenWindowsDir and run the loading again
 * on the same state.
 */
#include "app/startup_loading.h"

#include "access/password_helper.h"
#include "access/settings_record.h"
#include "platform/acting_user.h"
#include "platform/host_paths.h"
#include "platform/text.h"
#include "platform/user_config.h"
#include "platform/windows_directory.h"

namespace pmw {

// Failures set outcome.next and queue a box. Only a carried-over record and a refused folder
// return early, so one start can gather several boxes, kept in the order they arose.
StartupOutcome LoadAtStartup(ProgramState& state, Services& services) {
  StartupOutcome outcome;
  auto notice = [&](MessageKind kind, std::string text, Buttons buttons) {
    outcome.notices.push_back({kind, std::move(text), buttons, 0});
  };
  state.ProgramFile = services.env.executablePath();
  // The help file's name is later joined to ProgramDir with no separator between, so the directory
  // has to end in a slash.
  state.ProgramDir = DirectoryPart(state.ProgramFile, '/');
  // A folder picked in the chooser skips the search altogether, so neither the environment nor the
  // remembered folder can outweigh it on the second run.
  if (!state.ChosenWindowsDir.empty()) {
    state.WindowsDir = state.ChosenWindowsDir;
    // File names are appended straight to WindowsDir: /home/u/win becomes /home/u/win/, which
    // gives /home/u/win/PROGMAN.INI.
    if (!state.WindowsDir.ends_with("/")) state.WindowsDir += "/";
    state.WindowsDirSource = WindowsDirectorySource::Chosen;
  } else {
    std::string remembered, unusable;
    // A remembered folder that cannot be used does not stop the start: a line goes to standard
    // error and the search goes on.
    if (!ReadRememberedWindowsDirectory(services.env, services.files, &remembered, &unusable))
      outcome.stderrText += "PMWarden: the remembered Windows directory is not used: " +
                            EscapeControlCharacters(unusable) + "\n";
    FoundWindowsDirectory found = FindWindowsDirectory(services.env, services.files, remembered);
    state.WindowsDir = found.path + "/";
    state.WindowsDirSource = found.source;
  }
  // A second run on the same state must not keep the failure text of the first.
  state.StartupFailure.clear();

  const RecordPlace place{state.ProgramDir, state.ProgramFile};
  RecordProblem problem;
  RecordOutcome record = LoadPassword(state.CurrentPassword, place, services.files, &problem);
  // An account that may not read the record (the packages' programs)
  // has the helper beside the program check the password.
  std::string unchecked;
  // The helper is asked just when the record could not be read here. Its success turns the result
  // into Read, so the switch below goes on as if this account had read the record itself.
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
      // Returns before any rights are changed or an Installation is made, as the program ends at
      // once.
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
      // There is no return here: the folder is still tried, and a failure there adds its own box
      // after this one. Because next is no longer GoOn, no other folder is offered.
      outcome.next = StartupOutcome::Next::Terminate;
      break;
  }
  // A start-up that cannot go on: standard error says why and how to mend
  // it, the box tells the user, and the program ends.
  auto stop = [&](std::string told, const std::string& box) {
    // The text is kept in the state as well as in the outcome, and is added after whatever
    // standard error already holds.
    state.StartupFailure = std::move(told);
    outcome.stderrText += state.StartupFailure;
    notice(MessageKind::Error, box, kButtonAbort);
    outcome.next = StartupOutcome::Next::Terminate;
  };
  constexpr const char kUnreadable[] = "An error occurred while trying to read the PROGMAN.INI file.";
  // Only a start that nothing else stops may go on in another folder.
  const bool recordRead = outcome.next == StartupOutcome::Next::GoOn;
  // recordRead has to be taken before stop runs. stop sets next to Terminate, so a test made in
  // here would find every start already stopped and never offer another folder.
  auto tried = [&](const std::string& file, const std::string& reason) {
    outcome.progmanIniUnreadable = recordRead;
    outcome.triedFile = file;
    outcome.triedReason = reason;
  };

  // Root works on a user's folder with that user's rights from here on;
  // the record above was read with root's.
  std::string refusal, checked;
  ActingRefusal kind = ActingRefusal::Other;
  if (!ActAsOwnerOf(state.WindowsDir, services.env.variable("PMWARDEN_USER").value_or(""),
                    services.env.currentDirectory(), &checked, &refusal, &kind)) {
    // Only a missing folder counts as an unreadable PROGMAN.INI, which lets the caller offer
    // another. The other refusals end the start without that offer.
    if (kind == ActingRefusal::NoFolder) {
      // No such folder (or none that can be looked at): told as a
      // PROGMAN.INI that cannot be read, with how to point PMWarden at one,
      // in the words used for a file that is not there.
      if (!services.files.exists(state.WindowsDir) &&
          services.files.isDirectory(ParentFolder(state.WindowsDir)))
        refusal = "there is no such folder";
      // The reason is escaped here because DescribeUnreadableProgmanIni escapes just the path.
      // tried gets the plain text, since ProgmanIniTriedMessage escapes it itself.
      stop(DescribeUnreadableProgmanIni(state.WindowsDir + "PROGMAN.INI",
                                        EscapeControlCharacters(refusal)),
           kUnreadable);
      tried(state.WindowsDir + "PROGMAN.INI", refusal);
    } else
      stop("PMWarden: " + EscapeControlCharacters(refusal) +
               (kind == ActingRefusal::SeveralCanChange
                    ? ", or name the user to work as: PMWARDEN_USER=USER pmwarden"
                    : "") +
               ".\n",
           "PMWarden cannot work on " + state.WindowsDir + ": " + refusal + ".");
    // After a refusal nothing below may run, so the help file is not set and PROGMAN.INI is not
    // read.
    return outcome;
  }
  // From here on, the path that was checked.
  state.WindowsDir = checked;

  services.app.setHelpFile(state.ProgramDir + "PMWARDEN.HLP");
  // Replaces the Installation of an earlier run. It stays in place when the read below fails, so a
  // non-null Opened does not mean that PROGMAN.INI was read.
  state.Opened = std::make_unique<Installation>();

  std::string err;
  if (!ReadInstallation(services.files, state.WindowsDir, state.Opened.get(), &err)) {
    const std::string path = ProgmanIniPath(services.files, state.WindowsDir);
    const std::string reason = UnreadableReason(services.files, path, err);
    stop(DescribeUnreadableProgmanIni(path, reason), kUnreadable);
    tried(path, reason);
  }
  return outcome;
}

// The path is escaped here but the reason is inserted as it is given, so it must come ready to
// print and without a final full stop.
std::string DescribeUnreadableProgmanIni(const std::string& path, const std::string& reason) {
  return "PMWarden: cannot read " + EscapeControlCharacters(path) + ": " + reason +
         ".\nPMWarden looks for PROGMAN.INI in the Windows directory: $WINDIR when set, else "
         "the Wine prefix's drive_c/windows ($WINEPREFIX, or ~/.wine), else the current "
         "folder.\nPoint it at yours, for example: WINDIR=/path/to/WINDOWS pmwarden\n"
         "A folder chosen in PMWarden's windows is kept in "
         "$XDG_CONFIG_HOME/pmwarden/pmwarden.conf and comes after $WINEPREFIX, before ~/.wine.\n";
}

bool MayChooseWindowsDirectory(const ProgramState& state) {
  // A folder named by either variable would win again at the next start, so a choice made now
  // would not last.
  if (state.WindowsDirSource == WindowsDirectorySource::Windir ||
      state.WindowsDirSource == WindowsDirectorySource::WinePrefixNamed)
    return false;
  return !ActingAccount();
}

Message ProgmanIniTriedMessage(const StartupOutcome& outcome, const ProgramState& state,
                               bool canChoose) {
  std::string folder = state.WindowsDir;
  // The slash is dropped for display, /mnt/win/ becoming /mnt/win, but a lone / is kept so that
  // the root does not turn into an empty name.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string why;
  switch (state.WindowsDirSource) {
    case WindowsDirectorySource::Windir:
      why = "WINDIR names " + folder + " as the Windows directory.";
      break;
    case WindowsDirectorySource::WinePrefixNamed:
      why = "WINEPREFIX names the Wine prefix of " + folder + ".";
      break;
    case WindowsDirectorySource::Remembered:
      why = folder + " is the Windows directory chosen at an earlier start.";
      break;
    case WindowsDirectorySource::Chosen:
      why = folder + " is the folder just chosen.";
      break;
    case WindowsDirectorySource::HomeWine:
      why = folder + " is the Windows directory of the Wine prefix ~/.wine.";
      break;
    case WindowsDirectorySource::CurrentFolder:
      why = "No Windows directory was named, so PMWarden looked in the folder it was started in, " +
            folder + ".";
      break;
  }
  // why is escaped as a whole because it holds the folder's name unescaped.
  std::string text = "PMWarden could not read " + EscapeControlCharacters(outcome.triedFile) + ": " +
                     EscapeControlCharacters(outcome.triedReason) + ".\r\r" +
                     EscapeControlCharacters(why) + "\r\r";
  // The caller goes on to the chooser on Yes alone, so this is the one form of the box that has
  // that button.
  if (canChoose)
    return Message{MessageKind::Confirmation,
                   text + "Choose the Windows directory now? Choose the folder that holds "
                          "PROGMAN.INI, or a Wine prefix; PMWarden remembers it for the next start.",
                   kButtonYes | kButtonNo, 0};
  // The last text is for folders found in some other way, where MayChooseWindowsDirectory says no
  // because another account's rights are in use.
  text += state.WindowsDirSource == WindowsDirectorySource::Windir
              ? "Set WINDIR to the folder that holds PROGMAN.INI, or leave it unset to choose "
                "the folder when PMWarden starts."
          : state.WindowsDirSource == WindowsDirectorySource::WinePrefixNamed
              ? "Set WINEPREFIX to a prefix whose drive_c/windows holds PROGMAN.INI, or leave "
                "it unset to choose the folder when PMWarden starts."
              : "Start PMWarden again with the Windows directory named, for example: "
                "WINDIR=/path/to/WINDOWS pmwarden";
  return Message{MessageKind::Error, text, kButtonOK, 0};
}

// Shown between two rounds of the folder chooser, so it has just an OK button and the chooser
// returns after it.
Message RefusedFolderMessage(const std::string& refusal) {
  return Message{MessageKind::Error,
                 EscapeControlCharacters(refusal) +
                     "\r\rChoose the Windows directory of Windows 3.x (the folder that holds "
                     "PROGMAN.INI), or a Wine prefix with Windows 3.x in drive_c/windows.",
                 kButtonOK, 0};
}

// A warning and not an error: the installation is already loaded, and only the next start is
// affected.
Message NotRememberedMessage(const std::string& windowsDir, const std::string& reason) {
  return Message{MessageKind::Warning,
                 "PMWarden works on " + EscapeControlCharacters(windowsDir) +
                     " now, but cannot remember it for the next start: " +
                     EscapeControlCharacters(reason) +
                     ".\r\rChoose it again then, or start PMWarden with WINDIR set to it.",
                 kButtonOK, 0};
}

// Destroys the Installation; calling it again, or before one was made, does nothing.
void CloseFile(ProgramState& state) { state.Opened.reset(); }

}  // namespace pmw
