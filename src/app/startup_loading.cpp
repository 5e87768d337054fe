#include "app/startup_loading.h"

#include "access/settings_record.h"
#include "platform/acting_user.h"
#include "platform/text.h"
#include "platform/windows_directory.h"

namespace pmw {

void ReadFile(ProgramState& state, Services& services) {
  state.ProgramFile = services.env.executablePath();
  state.ProgramDir = DirectoryPart(state.ProgramFile, '/');
  state.WindowsDir = GetWindowsDirectory(services.env, services.files) + "/";

  LoadPassword(state.CurrentPassword, RecordPlace{state.ProgramDir, state.ProgramFile}, services);
  if (services.app.ended()) return;
  // Root works on a user's folder with that user's rights from here on;
  // the record above was read with root's.
  std::string refusal, checked;
  if (!ActAsOwnerOf(state.WindowsDir, services.env.variable("PMWARDEN_USER").value_or(""),
                    services.env.currentDirectory(), &checked, &refusal)) {
    state.StartupFailure =
        "PMWarden: " + EscapeControlCharacters(refusal) +
        (refusal.starts_with("refusing") ? ", or name the user to work as: PMWARDEN_USER=USER pmwarden"
                                         : "") +
        ".\n";
    ShowMessage(services.messages, MessageKind::Error,
                "PMWarden cannot work on " + state.WindowsDir + ": " + refusal + ".", kButtonAbort);
    services.app.terminate();
    return;
  }
  // From here on, the path that was checked.
  state.WindowsDir = checked;

  services.app.setHelpFile(state.ProgramDir + "PMWARDEN.HLP");
  state.Ini = std::make_unique<IniLineStore>();

  FileAttributes attributes;
  state.Settings.WriteProtect =
      services.files.getAttributes(ProgmanIniPath(services.files, state.WindowsDir), &attributes,
                                   nullptr) &&
              attributes.readOnly()
          ? 1
          : 0;

  LoadProgmanIni(*state.Ini, state.Settings, state.WindowsDir, services);
}

void CloseFile(ProgramState& state) { state.Ini.reset(); }

}  // namespace pmw
