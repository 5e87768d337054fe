// PMWarden's entry. Until the windows exist, it runs the start-up loading
// on the Windows directory it finds and tells what it loaded, groups too.
#include <cstdio>

#include "app/startup_loading.h"
#include "platform/dos_paths.h"
#include "platform/file_system.h"
#include "progman/groups.h"

int main() {
  pmw::HostFileSystem files;
  pmw::ConsoleMessageService messages;
  pmw::Application app(messages);
  pmw::ProcessEnvironment env;
  pmw::ConsoleHelpViewer help;
  pmw::Services services{files, messages, app, env, help};

  app.setTitle("PMWarden");
  pmw::ProgramState state;
  pmw::ReadFile(state, services);
  if (app.ended()) return app.exitCode();
  if (app.terminationRequested()) {
    pmw::CloseFile(state);
    return 1;
  }

  const pmw::ProgmanSettings& s = state.Settings;
  std::printf("Program directory: %s\n", state.ProgramDir.c_str());
  std::printf("Windows directory: %s\n", state.WindowsDir.c_str());
  std::printf("Password:          %s\n", state.CurrentPassword.empty() ? "none" : "set");
  std::printf("Help file:         %s\n", app.helpFile().c_str());
  std::printf("PROGMAN.INI:       %zu lines\n", state.Ini->IniLines.size());
  std::printf("SaveSettings=%d NoRun=%d NoClose=%d NoSaveSettings=%d NoFileMenu=%d EditLevel=%d "
              "WriteProtect=%d\n",
              s.SaveSettings, s.NoRun, s.NoClose, s.NoSaveSettings, s.NoFileMenu, s.EditLevel,
              s.WriteProtect);

  pmw::GroupTitleReader reader(files, pmw::DriveMap::FromEnvironment(env, files, state.WindowsDir),
                               state.WindowsDir);
  pmw::GroupScan scan;
  pmw::GroupItems use, lock;
  pmw::ScanGroups(*state.Ini, reader, scan, use, lock);
  pmw::SortByTitle(use);
  pmw::SortByTitle(lock);
  for (auto [caption, items] : {std::pair{"Groups to use", &use}, std::pair{"Groups to lock", &lock}}) {
    std::printf("%s:\n", caption);
    for (const pmw::GroupItem& item : *items)
      std::printf("  %-40s %s\n", item.title.c_str(), scan.GroupEntries[item.entry].c_str());
  }
  pmw::CloseFile(state);
  return 0;
}
