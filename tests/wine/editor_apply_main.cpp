// The lock editor's OK without its window, for the Wine tests: the start-up
// load, the editor's lists (sorted by title, as its list boxes sort), a
// change made as a user makes it in the window, and OK's change, by the
// route OK takes (ChangeInstallation).
// Usage: pmw-editor-apply WINDIR lock|unlock TITLE... | restrict KEY=0|1... | protect on|off
#include <cstdio>
#include <string>
#include <vector>

#include "editor/apply_settings.h"
#include "editor/installation_change.h"
#include "platform/text.h"
#include "support/fakes.h"

int main(int argc, char** argv) {
  using namespace pmw;
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s WINDIR lock|unlock|restrict|protect ARGUMENT...\n", argv[0]);
    return 2;
  }
  const std::string windowsDir = std::string(argv[1]) + "/", what = argv[2];
  const std::vector<std::string> operands(argv + 3, argv + argc);
  HostFileSystem fs;
  test::FakeEnvironment env;
  env.variables["WINDIR"] = windowsDir;
  Installation inst;
  std::string err;
  if (!LoadInstallation(fs, env, windowsDir, &inst, &err)) {
    std::fprintf(stderr, "cannot load: %s\n", err.c_str());
    return 1;
  }
  EditorChoices choices = inst.choices;
  for (const std::string& operand : operands) {
    if (what == "lock" || what == "unlock") {
      GroupItems& from = what == "lock" ? choices.use : choices.lock;
      GroupItems& to = what == "lock" ? choices.lock : choices.use;
      for (size_t i = 0; i < from.size(); ++i)
        if (EqualsIgnoreCase(from[i].title, operand)) {
          to.push_back(from[i]);
          from.erase(from.begin() + static_cast<long>(i));
          break;
        }
    } else if (what == "restrict") {
      bool on = operand.ends_with("=1");
      if (operand.starts_with("NoRun")) choices.restrictions[kNoRun] = on;
      if (operand.starts_with("NoClose")) choices.restrictions[kNoClose] = on;
      if (operand.starts_with("NoSaveSettings")) choices.restrictions[kNoSaveSettings] = on;
      if (operand.starts_with("NoFileMenu")) choices.restrictions[kNoFileMenu] = on;
      if (operand.starts_with("EditLevel=")) choices.restrictions[kEditLevel] = operand.back() - '0';
    } else if (what == "protect") {
      choices.writeProtect = operand == "on";
    }
  }
  SortByTitle(choices.use);
  SortByTitle(choices.lock);
  const ChangeOutcome change =
      ChangeInstallation(inst, choices, fs, env, false, kLockWaitMilliseconds);
  if (!change.done()) {
    std::string differences;
    for (const std::string& d : change.differences) differences += "; " + d;
    std::fprintf(stderr, "OK failed: %s%s\n", change.words.c_str(), differences.c_str());
    return 1;
  }
  return 0;
}
