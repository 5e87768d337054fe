// The lock editor's moves on real widgets (Qt's offscreen platform) with
// 40, 1,000 and 5,000 groups, half of them locked: select all and ">",
// and "<<", each fitted to its growth.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "access/settings_record.h"
#include "app/program_windows.h"
#include "app/startup_loading.h"
#include "editor/lock_editor.h"
#include "fixtures/group_file.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

using namespace pmw;

// An installation of n groups, every second one locked, titled so that
// the file order is not the sorted one; the editor loaded on it.
struct EditorOn {
  test::TempDir root;
  HostFileSystem fs;
  test::TestServices t{fs};
  Services services = t.services();
  ProgramState state;
  ProgramWindows windows;
  std::unique_ptr<TDualListDlg> editor;

  explicit EditorOn(int n) {
    auto record = InitialSettingsRecord();
    root.write("PMWARDEN/pmwarden", std::string(2048, '\x7f') + std::string(record.begin(), record.end()));
    t.env.variables["WINDIR"] = root.file("WINDOWS");
    t.env.executable = root.file("PMWARDEN/pmwarden");
    std::string ini = "[Settings]\r\nSaveSettings=0\r\n\r\n[Groups]\r\n";
    for (int i = 1; i <= n; ++i) {
      const std::string file = "G" + std::to_string(i) + ".GRP";
      fixtures::GroupSpec layout;
      layout.title = "Group " + std::to_string((i * 7919) % n);
      layout.items = {{"Item", "ITEM.EXE", ""}};
      root.write("WINDOWS/" + file, fixtures::MakeGroupFile(layout));
      ini += std::string(i % 2 ? "" : ";[PMWarden]") + "Group" + std::to_string(i) + "=C:\\WINDOWS\\" + file + "\r\n";
    }
    root.write("WINDOWS/PROGMAN.INI", ini + "\r\n[Restrictions]\r\n");
    ReadFile(state, services);
    editor = std::make_unique<TDualListDlg>(EditorStateOf(state), services, EditorLinksTo(windows));
    editor->show();
    QApplication::processEvents();
  }
};

void BM_EditorSelectAllAndInclude(benchmark::State& s) {
  EditorOn on(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    on.editor->SrcList->selectAll();
    on.editor->IncludeBtnClick();
    s.PauseTiming();
    on.editor->ExcAllBtnClick();  // back to every group in use
    for (int i = 0; i < on.editor->SrcList->itemCount(); i += 2) on.editor->SrcList->setSelected(i, true);
    on.editor->IncludeBtnClick();  // and half of them locked again
    on.editor->SrcList->clearSelection();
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
    for (int i = 0; i < on.editor->SrcList->itemCount(); i += 2) on.editor->SrcList->setSelected(i, true);
    on.editor->IncludeBtnClick();
    on.editor->SrcList->clearSelection();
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
