// The companion run in-process on the demo installation, with pmwarden
// beside it as the package installs it.
#pragma once

#include "companion/companion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <sstream>

#include "access/settings_record.h"
#include "fixtures/demo_windows.h"
#include "fixtures/group_file.h"
#include "fixtures/progman_exe.h"
#include "progman/backups.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"
#include "progman/write_protection.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace pmw {

// The demo installation with pmwarden and pmwarden-ctl installed beside
// PMWarden's group, as the package puts them.
class CompanionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so root exists before the demo is written into it. The
  // added slash lets tests append a file name directly, as in windowsDir + "PMWARDEN.LCK".
  CompanionTest() : windowsDir(fixtures::WriteDemoWindows(root.path()) + "/") {
    setPassword("");
    env.variables["WINDIR"] = windowsDir;
    env.executable = root.file("PMWARDEN/pmwarden-ctl");
  }
  // Rewrites the whole program file: 1000 filler bytes, then the settings record, which is read
  // from the file's end. An empty password keeps the initial record, with none set. A failed
  // ASSERT leaves only this method, before the write.
  void setPassword(const std::string& password) {
    SettingsRecord record = InitialSettingsRecord();
    if (!password.empty()) {
      ASSERT_TRUE(StorePasswordInRecord(record, password));
    }
    root.write("PMWARDEN/pmwarden", std::string(1000, '\x7f') + std::string(record.begin(), record.end()));
  }
  // Clears both streams first, so a test sees the last command's output alone. Lines left in typed
  // and entries in systemLog carry over to the next run.
  int run(const std::vector<std::string>& args) {
    out.str("");
    err.str("");
    CompanionIo io{out, err, [this](std::string*) -> std::optional<std::string> {
                     // Running out of lines gives no reason through the pointer, which the
                     // companion reports as no password given.
                     if (typed.empty()) return std::nullopt;
                     std::string t = typed.front();
                     typed.pop_front();
                     return t;
                   }};
    io.utf8Terminal = utf8Terminal;
    io.systemLog = &systemLog;
    io.readStandardInput = [this](size_t, std::string* why) -> std::optional<std::string> {
      if (!standardInput) *why = "there is no standard input";
      // Returns a copy, so unlike typed the text is still there for the next run.
      return standardInput;
    };
    return RunCompanion(args, env, fs, io);
  }
  bool utf8Terminal = true;
  std::optional<std::string> standardInput;
  std::string ini() const { return root.read("WINDOWS/PROGMAN.INI"); }
  // A second group titled "Main" (Group7, MAIN2.GRP); PROGMAN.INI's text then.
  std::string addTwinOfMain() {
    fixtures::GroupSpec twin;
    twin.title = "Main";
    root.write("WINDOWS/MAIN2.GRP", fixtures::MakeGroupFile(twin));
    std::string text = ini();
    // 10 is the length of "[Groups]\r\n", 8 characters and the line end. Group7 thus comes before
    // Group1 in the file, the order in which the ambiguity message names them.
    text.replace(text.find("[Groups]\r\n"), 10, "[Groups]\r\nGroup7=C:\\WINDOWS\\MAIN2.GRP\r\n");
    root.write("WINDOWS/PROGMAN.INI", text);
    return text;
  }
  // The groups the windows program would list, read as it reads them.
  std::pair<std::vector<std::string>, std::vector<std::string>> editorLists() {
    IniLineStore store;
    ProgmanSettings settings;
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(LoadProgmanIni(store, settings, windowsDir, fs));
    GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, windowsDir), windowsDir);
    GroupScan scan;
    GroupItems use, lock;
    ScanGroups(store, reader, scan, use, lock);
    SortByTitle(use);
    SortByTitle(lock);
    std::pair<std::vector<std::string>, std::vector<std::string>> lists;
    for (const GroupItem& i : use) lists.first.push_back(i.title);
    for (const GroupItem& i : lock) lists.second.push_back(i.title);
    return lists;
  }

  test::TempDir root;
  std::string windowsDir;
  HostFileSystem fs;
  test::FakeEnvironment env;
  std::ostringstream out, err;
  std::deque<std::string> typed;
  test::RecordingSystemLog systemLog;
};

}  // namespace pmw
