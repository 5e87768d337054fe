// OK in the lock editor with the write protection ticked, from the click
// to PROGMAN.INI saved and protected, against the same durable writes done
// by copying the two files and syncing them: what the apply adds on top of
// the disk work it cannot avoid.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "editor/apply_settings.h"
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

// Copies `path` to a temporary file beside it, syncs it and renames it
// over the original: one durable whole-file write.
bool copyDurably(const std::string& path, mode_t mode) {
  std::string tmp = path + ".bench";
  int in = ::open(path.c_str(), O_RDONLY);
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(in, buffer, sizeof buffer)) > 0)
    if (::write(out, buffer, static_cast<size_t>(n)) != n) return false;
  ::close(in);
  bool ok = ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
  ::close(out);
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

void BM_CopyAndSyncTheSameFiles(benchmark::State& state) {
  test::TempDir root;
  std::string windowsDir = fixtures::WriteDemoWindows(root.path()) + "/";
  for (auto _ : state) {
    if (!copyDurably(windowsDir + "PROGMAN.INI", 0444) ||
        !copyDurably(windowsDir + "PROGMAN.EXE", 0644))
      state.SkipWithError("copy failed");
  }
}
BENCHMARK(BM_CopyAndSyncTheSameFiles)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace pmw
