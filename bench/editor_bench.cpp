// The lock editor's moves on real widgets (Qt's offscreen platform) with
// 40, 1,000 and 5,000 groups, half of them locked: select all and ">",
// and "<<", each fitted to its growth.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "access/settings_record.h"
#include "app/program_windows.h"
#include "app/startup_reading.h"
#include "editor/lock_editor.h"
#include "fixtures/demo_windows.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

using namespace pmw;

// An installation of n groups (the measuring one of the fixture
// generator), the editor loaded on it with every second group locked.
struct EditorOn {
  test::TempDir root;
  HostFileSystem fs;
  test::TestServices t{fs};
  Services services = t.services();
  ProgramState state;
  ProgramWindows windows;
  std::unique_ptr<TDualListDlg> editor;

  explicit EditorOn(int n) {
    const std::string windowsDir = fixtures::WriteWindowsWithGroups(root.path(), n);
    auto record = InitialSettingsRecord();
    root.write("PMWARDEN/pmwarden", std::string(2048, '\x7f') + std::string(record.begin(), record.end()));
    t.env.variables["WINDIR"] = windowsDir;
    t.env.executable = root.file("PMWARDEN/pmwarden");
    ReadFile(state, services);
    editor = std::make_unique<TDualListDlg>(EditorStateOf(state), services, EditorLinksTo(windows));
    editor->show();
    QApplication::processEvents();
    lockHalf();
  }
  // Every second group in use moved to the locked list.
  void lockHalf() {
    for (int i = 0; i < editor->SrcList->itemCount(); i += 2) editor->SrcList->setSelected(i, true);
    editor->IncludeBtnClick();
    editor->SrcList->clearSelection();
  }
};

void BM_EditorSelectAllAndInclude(benchmark::State& s) {
  EditorOn on(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    on.editor->SrcList->selectAll();
    on.editor->IncludeBtnClick();
    s.PauseTiming();
    on.editor->ExcAllBtnClick();  // back to every group in use, then half locked again
    on.lockHalf();
    s.ResumeTiming();
  }
  s.SetComplexityN(s.range(0));
}
// A fixed count: the untimed step back costs more than the timed one,
// and an adaptive count would spend minutes on it.
BENCHMARK(BM_EditorSelectAllAndInclude)->Arg(40)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)
    ->Iterations(30)->Complexity();

void BM_EditorExcludeAll(benchmark::State& s) {
  EditorOn on(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    on.editor->ExcAllBtnClick();
    s.PauseTiming();
    on.lockHalf();
    s.ResumeTiming();
  }
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_EditorExcludeAll)->Arg(40)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)
    ->Iterations(30)->Complexity();

// The lists filled as the editor's first showing fills them.
void BM_EditorFillLists(benchmark::State& s) {
  EditorOn on(static_cast<int>(s.range(0)));
  for (auto _ : s) on.editor->ReloadInstallation();
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_EditorFillLists)->Arg(40)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
