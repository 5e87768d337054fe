// Scan and rewrite of [GROUPS] with 40, 1,000 and 5,000 groups, every group file
// real. The INI names the files in upper case and the folder holds them in
// lower case, as in a Wine prefix, so every name goes through the
// case-insensitive lookup.
#include <benchmark/benchmark.h>

#include "fixtures/group_file.h"
#include "platform/text.h"
#include "progman/groups.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

using namespace pmw;

struct Installation {
  test::TempDir root;
  std::string windows;
  IniLineStore store;

  explicit Installation(int groups) {
    windows = root.mkdir("windows") + "/";
    store.IniLines = {"[Settings]", "SaveSettings=0", "", "[Groups]"};
    for (int i = 1; i <= groups; ++i) {
      std::string name = "grp" + std::to_string(i) + ".grp";
      root.write("windows/" + name, fixtures::MakeGroupFile({"Group " + std::to_string(i), {{"A", "A.EXE", ""}}}));
      std::string line = "Group" + std::to_string(i) + "=C:\\WINDOWS\\" + UpperCase(name);
      store.IniLines.push_back(i % 3 ? line : std::string(kLockMarker) + line);
    }
    store.IniLines.insert(store.IniLines.end(), {"", "[Restrictions]", "NoRun=0"});
    for (const std::string& l : store.IniLines) store.IniLinesUpper.push_back(UpperCase(l));
  }
};

void BM_ScanGroups(benchmark::State& state) {
  Installation inst(static_cast<int>(state.range(0)));
  HostFileSystem fs;
  test::FakeEnvironment env;
  for (auto _ : state) {
    GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, inst.root.file("windows")), inst.windows);
    GroupScan scan;
    GroupItems src, dst;
    ScanGroups(inst.store, reader, scan, src, dst);
    if (reader.ErrorCounter) state.SkipWithError("a group file was not read");
    benchmark::DoNotOptimize(src.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_WriteGroupLines(benchmark::State& state) {
  Installation inst(static_cast<int>(state.range(0)));
  HostFileSystem fs;
  test::FakeEnvironment env;
  GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, inst.root.file("windows")), inst.windows);
  GroupScan scan;
  GroupItems src, dst;
  ScanGroups(inst.store, reader, scan, src, dst);
  SortByTitle(src);  // the lists' own order, as the editor's sorted boxes keep it
  SortByTitle(dst);
  for (auto _ : state) {
    if (!WriteGroupLines(inst.store, scan, src, dst)) state.SkipWithError("rewrite refused");
    benchmark::DoNotOptimize(inst.store.IniLines.data());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ScanGroups)->Arg(40)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_WriteGroupLines)->Arg(40)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
