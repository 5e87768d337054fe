#include "app/startup_loading.h"

#include "access/settings_record.h"
#include "platform/windows_directory.h"

namespace pmw {

void ReadFile(ProgramState& state, Services& services) {
  state.ProgramFile = services.env.executablePath();
  state.ProgramDir = DirectoryPart(state.ProgramFile, '/');
  state.WindowsDir = GetWindowsDirectory(services.env, services.files) + "/";

  LoadPassword(state.CurrentPassword, RecordPlace{state.ProgramDir, state.ProgramFile}, services);
  if (services.app.ended()) return;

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
