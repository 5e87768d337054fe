// Load and save of PROGMAN.INI: the demo's typical file, a 64 KiB one and
// one of 50,000 lines, each through the real file system.
#include <benchmark/benchmark.h>

#include "fixtures/demo_windows.h"
#include "progman/ini_lines.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

using namespace pmw;

// A target of 0 switches that bound off. With both at 0, the result is the demo text plus an empty
// [Extra] section.
std::string makeIni(size_t targetBytes, size_t targetLines) {
  std::string text = fixtures::DemoProgmanIni();
  text += "[Extra]\r\n";
  size_t lines = 0;
  // The size is checked before each append, so a 65,536-byte target is overshot by less than one
  // line. The line target counts only the keys added here: 50,000 come on top of the demo's own
  // lines.
  while ((targetBytes && text.size() < targetBytes) || (targetLines && lines < targetLines)) {
    // The running number keeps every added key distinct.
    text += "Key" + std::to_string(lines) + "=some value of a typical length " +
            std::to_string(lines * 7) + "\r\n";
    ++lines;
  }
  return text;
}

std::string fileFor(int which) {
  switch (which) {
    case 0: return fixtures::DemoProgmanIni();
    case 1: return makeIni(64 * 1024, 0);
    default: return makeIni(0, 50000);
  }
}

const char* nameOf(int which) {
  return which == 0 ? "typical" : which == 1 ? "64KiB" : "50000lines";
}

// One PROGMAN.INI of the chosen kind on disk, with services to load it.
struct IniOnDisk {
  explicit IniOnDisk(int which) : text(fileFor(which)), t(fs) { dir.write("PROGMAN.INI", text); }
  bool load(IniLineStore& store) {
    ProgmanSettings settings;
    return LoadProgmanIni(store, settings, windowsDir(), fs);
  }
  std::string windowsDir() const { return dir.path() + "/"; }

  // Declaration order matters: fs must be constructed before t, which is initialised from it.
  test::TempDir dir;
  std::string text;
  HostFileSystem fs;
  test::TestServices t;
};

void report(benchmark::State& state, const IniOnDisk& ini) {
  state.SetLabel(nameOf(static_cast<int>(state.range(0))));
  // Throughput counts the generated text once per iteration, so this must run after the loop, when
  // the iteration count is final.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ini.text.size()));
}

void BM_LoadProgmanIni(benchmark::State& state) {
  IniOnDisk ini(static_cast<int>(state.range(0)));
  // A fresh store each time keeps lines from piling up across loads; its construction and
  // destruction are timed too.
  for (auto _ : state) {
    IniLineStore store;
    ini.load(store);
    benchmark::DoNotOptimize(store.IniLines.data());
  }
  report(state, ini);
}

void BM_SaveProgmanIni(benchmark::State& state) {
  IniOnDisk ini(static_cast<int>(state.range(0)));
  IniLineStore store;
  // Loaded once, outside the timing; every iteration then saves this same store over the same
  // file.
  ini.load(store);
  for (auto _ : state) {
    std::string err;
    if (!SaveProgmanIni(store, ini.windowsDir(), ini.fs, &err)) state.SkipWithError(err.c_str());
  }
  report(state, ini);
}

// DenseRange includes both ends, so 0, 1 and 2 each select one file in fileFor.
BENCHMARK(BM_LoadProgmanIni)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProgmanIni)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
