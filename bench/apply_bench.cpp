// OK in the lock editor with the write protection ticked, from the click
// to PROGMAN.INI saved and protected, against the durable writes it cannot
// avoid: what the apply adds on top of the disk work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "editor/apply_settings.h"
#include "editor/installation_change.h"
#include "fixtures/demo_windows.h"
#include "floor_files.h"
#include "platform/dos_paths.h"
#include "progman/write_protection.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

// OK on the demo installation: the groups as they are, Disable RUN and
// the write protection ticked.
class ApplyCase {
 public:
  ApplyCase() : windowsDir_(fixtures::WriteDemoWindows(root_.path()) + "/"), t_(fs_) {
    inst_.windowsDir = windowsDir_;
    LoadProgmanIni(inst_.store, inst_.settings, windowsDir_, fs_);
    GroupTitleReader reader(fs_, DriveMap::FromEnvironment(t_.env, fs_, windowsDir_), windowsDir_);
    ScanGroups(inst_.store, reader, inst_.scan, choices_.use, choices_.lock);
    choices_.writeProtect = true;
    choices_.restrictions[kNoRun] = 1;
  }
  // Untimed: each OK starts from a writable file, as the editor knows it.
  void reset() {
    UnprotectProgmanIni(windowsDir_, fs_);
    inst_.settings.WriteProtect = 0;
  }
  // OK's whole route: the lock, the check that the file is the one read,
  // the save under the protection and the file read again.
  bool run(std::string* err) {
    const ChangeOutcome change =
        ChangeInstallation(inst_, choices_, fs_, t_.env, false, 0);
    if (change.status != ChangeStatus::Written)
      *err = "OK did not write (" + std::to_string(static_cast<int>(change.status)) + "): " + change.words;
    return change.status == ChangeStatus::Written;
  }

 private:
  test::TempDir root_;
  std::string windowsDir_;
  HostFileSystem fs_;
  test::TestServices t_;
  Installation inst_;
  EditorChoices choices_;
};

// The floor: the three durable writes OK cannot do without (the backup of
// PROGMAN.INI, PROGMAN.INI itself, read-only, and the patched PROGMAN.EXE),
// each a temporary file synced, renamed and its folder synced: six fsyncs,
// on the same demo files in a folder of their own.
class FloorCase {
 public:
  FloorCase() : windowsDir_(fixtures::WriteDemoWindows(root_.path())) {
    ok_ = floor::ReadWhole(windowsDir_ + "/PROGMAN.INI", &ini_) &&
          floor::ReadWhole(windowsDir_ + "/PROGMAN.EXE", &exe_);
    ::mkdir((windowsDir_ + "/PMWARDEN.BAK").c_str(), 0755);
  }
  // Untimed, as the apply's: PROGMAN.INI writable again.
  void reset() { ::chmod((windowsDir_ + "/PROGMAN.INI").c_str(), 0644); }
  bool run(std::string* err) {
    bool ok = ok_ && floor::WriteDurably(windowsDir_ + "/PMWARDEN.BAK", "PROGMAN-FLOOR.INI", ini_) &&
              floor::WriteDurably(windowsDir_, "PROGMAN.INI", ini_, 0444) &&
              floor::WriteDurably(windowsDir_, "PROGMAN.EXE", exe_);
    if (!ok) *err = ok_ ? "a durable write failed" : "the demo's files cannot be read";
    return ok;
  }

 private:
  test::TempDir root_;
  std::string windowsDir_;
  std::string ini_, exe_;
  bool ok_ = false;
};

template <class Case>
void runAlone(benchmark::State& state) {
  Case c;
  std::string err;
  for (auto _ : state) {
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
    if (!c.run(&err)) state.SkipWithError(err.c_str());
  }
}

// Each alone: run as a pair with --benchmark_enable_random_interleaving.
void BM_ApplySettingsProtected(benchmark::State& state) { runAlone<ApplyCase>(state); }
void BM_ThreeDurableWritesFloor(benchmark::State& state) { runAlone<FloorCase>(state); }
BENCHMARK(BM_ApplySettingsProtected)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ThreeDurableWritesFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both in turn, every iteration an OK and a floor (which goes first
// alternating), each timed on its own: the two meet the same disk moment
// by moment, and one stall of the disk lands in one sample of one, not in
// a whole repetition. Counters: the median, min and max of each, in µs.
void BM_OkAndFloorInTurn(benchmark::State& state) {
  ApplyCase apply;
  FloorCase floor;
  std::vector<double> applied, floored;
  std::string err;
  auto timed = [&](auto& c, std::vector<double>& into) {
    c.reset();
    auto start = std::chrono::steady_clock::now();
    bool ok = c.run(&err);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    into.push_back(took.count());
    return ok ? took.count() : -1.0;
  };
  bool applyFirst = true;
  for (auto _ : state) {
    double a = 0, f = 0;
    if (applyFirst) {
      a = timed(apply, applied);
      f = timed(floor, floored);
    } else {
      f = timed(floor, floored);
      a = timed(apply, applied);
    }
    applyFirst = !applyFirst;
    if (a < 0 || f < 0) {
      state.SkipWithError(err.c_str());
      break;
    }
    state.SetIterationTime(a + f);
  }
  auto report = [&](const char* name, std::vector<double>& v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    state.counters[std::string(name) + "_median_us"] = median * 1e6;
    state.counters[std::string(name) + "_min_us"] = v.front() * 1e6;
    state.counters[std::string(name) + "_max_us"] = v.back() * 1e6;
  };
  report("ok", applied);
  report("floor", floored);
}
BENCHMARK(BM_OkAndFloorInTurn)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
}  // namespace pmw
