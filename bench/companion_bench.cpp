// pmwarden-ctl lock of half the groups, at 40, 1,000 and 5,000 groups,
// fitted to its growth: as diff (the lookups and the plan, nothing
// written) and as the lock itself (with its durable writes: the copy,
// PROGMAN.INI, the record of the change).
#include <benchmark/benchmark.h>

#include <sstream>

#include "access/settings_record.h"
#include "companion/companion.h"
#include "fixtures/demo_windows.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

using namespace pmw;

struct CompanionOn {
  test::TempDir root;
  HostFileSystem fs;
  test::FakeEnvironment env;
  std::string windows, pristine;
  std::vector<std::string> half;

  explicit CompanionOn(int n) {
    windows = fixtures::WriteWindowsWithGroups(root.path(), n);
    SettingsRecord record = InitialSettingsRecord();
    root.write("PMWARDEN/pmwarden", std::string(1000, '\x7f') + std::string(record.begin(), record.end()));
    env.variables["WINDIR"] = windows;
    env.executable = root.file("PMWARDEN/pmwarden-ctl");
    for (int i = 1; i <= (n + 1) / 2; ++i) half.push_back(fixtures::MeasuringGroupTitle(2 * i - 1));
    pristine = root.read("WINDOWS/PROGMAN.INI");
  }
  int run(const std::string& command) {
    std::ostringstream out, err;
    CompanionIo io{out, err, [](std::string*) -> std::optional<std::string> { return std::nullopt; }};
    std::vector<std::string> args = {command == "diff" ? "diff" : "lock"};
    if (command == "diff") args.push_back("lock");
    args.insert(args.end(), half.begin(), half.end());
    return RunCompanion(args, env, fs, io);
  }
};

void BM_CompanionPlanLockHalf(benchmark::State& s) {
  CompanionOn on(static_cast<int>(s.range(0)));
  for (auto _ : s)
    if (on.run("diff") != kCtlChanges) s.SkipWithError("diff lock did not find the change");
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_CompanionPlanLockHalf)->Arg(40)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CompanionLockHalf(benchmark::State& s) {
  CompanionOn on(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    if (on.run("lock") != kCtlDone) s.SkipWithError("lock failed");
    s.PauseTiming();
    on.root.write("WINDOWS/PROGMAN.INI", on.pristine);
    s.ResumeTiming();
  }
  s.SetComplexityN(s.range(0));
}
// A fixed count: each iteration's writes are synced to the disk.
BENCHMARK(BM_CompanionLockHalf)->Arg(40)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)
    ->Iterations(20)->Complexity();

// The same lock at 40 groups with the record of changes at its bound:
// each change then reads, trims and rewrites 256 KiB of it, synced.
void BM_CompanionLockWithFullRecord(benchmark::State& s) {
  CompanionOn on(40);
  std::string full;
  const std::string line = "{\"time\": \"2026-01-01T00:00:00Z\", \"event\": \"change\"" +
                           std::string(500, ' ') + "}\n";
  while (full.size() + line.size() <= 256 * 1024) full += line;
  for (auto _ : s) {
    s.PauseTiming();
    on.root.write("WINDOWS/PROGMAN.INI", on.pristine);
    on.root.write("WINDOWS/PMWARDEN.BAK/CHANGES.LOG", full);
    s.ResumeTiming();
    if (on.run("lock") != kCtlDone) s.SkipWithError("lock failed");
  }
}
BENCHMARK(BM_CompanionLockWithFullRecord)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
