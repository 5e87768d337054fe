// OK in the lock editor with the write protection ticked, from the click
// to PROGMAN.INI saved and protected, against the durable writes it cannot
// avoid: what the apply adds on top of the disk work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "editor/apply_settings.h"
#include "floor_files.h"
#include "fixtures/demo_windows.h"
#include "platform/dos_paths.h"
#include "progman/write_protection.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

void BM_ApplySettingsProtected(benchmark::State& state) {
  test::TempDir root;
  std::string windowsDir = fixtures::WriteDemoWindows(root.path()) + "/";
  HostFileSystem fs;
  test::TestServices t{fs};
  IniLineStore store;
  ProgmanSettings settings;
  LoadProgmanIni(store, settings, windowsDir, fs);
  GroupTitleReader reader(fs, DriveMap::FromEnvironment(t.env, fs, windowsDir), windowsDir);
  GroupScan scan;
  EditorChoices choices;
  ScanGroups(store, reader, scan, choices.use, choices.lock);
  choices.writeProtect = true;
  choices.noRun = true;
  for (auto _ : state) {
    state.PauseTiming();
    UnprotectProgmanIni(windowsDir, fs);  // each OK starts from a writable file
    state.ResumeTiming();
    ApplyResult result = ApplySettings(store, scan, settings, choices, windowsDir, fs);
    if (!result.ok()) state.SkipWithError((result.saveError + result.protectionError).c_str());
  }
}
BENCHMARK(BM_ApplySettingsProtected)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the three durable writes OK cannot do without (the backup of
// PROGMAN.INI, PROGMAN.INI itself, read-only, and the patched PROGMAN.EXE),
// each a temporary file synced, renamed and its folder synced: six fsyncs.
// Run interleaved with the apply above (scripts/bench-program.sh), so both
// see the same disk.
void BM_ThreeDurableWritesFloor(benchmark::State& state) {
  test::TempDir root;
  const std::string windowsDir = fixtures::WriteDemoWindows(root.path());
  std::string ini, exe;
  if (!floor::ReadWhole(windowsDir + "/PROGMAN.INI", &ini) ||
      !floor::ReadWhole(windowsDir + "/PROGMAN.EXE", &exe)) {
    state.SkipWithError("the demo's files cannot be read");
    return;
  }
  const std::string backups = windowsDir + "/PMWARDEN.BAK";
  ::mkdir(backups.c_str(), 0755);
  const std::string iniPath = windowsDir + "/PROGMAN.INI";
  for (auto _ : state) {
    state.PauseTiming();
    ::chmod(iniPath.c_str(), 0644);  // as the apply's each OK starts from a writable file
    state.ResumeTiming();
    if (!floor::WriteDurably(backups, "PROGMAN-FLOOR.INI", ini) ||
        !floor::WriteDurably(windowsDir, "PROGMAN.INI", ini, 0444) ||
        !floor::WriteDurably(windowsDir, "PROGMAN.EXE", exe))
      state.SkipWithError("a durable write failed");
  }
}
BENCHMARK(BM_ThreeDurableWritesFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace pmw
