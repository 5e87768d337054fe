#include "editor/installation_change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "fixtures/demo_windows.h"
#include "support/faulty_file_system.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

// The change both programs make, on the demo installation: each way it
// can end, and what each leaves of the files.
class InstallationChangeTest : public ::testing::Test {
 public:
  InstallationChangeTest() : windowsDir(fixtures::WriteDemoWindows(root.path()) + "/") {
    env.variables["WINDIR"] = windowsDir;
    load();
  }
  void load() {
    std::string err;
    ASSERT_TRUE(LoadInstallation(fs, env, windowsDir, &inst, &err)) << err;
  }
  ChangeOutcome change(FileSystem& on, const EditorChoices& wanted) {
    return ChangeInstallation(inst, wanted, on, env, false, 0);
  }
  // Moves the group titled `title` from "use" to "lock".
  EditorChoices locking(const std::string& title) {
    EditorChoices wanted = inst.choices;
    auto at = std::find_if(wanted.use.begin(), wanted.use.end(),
                           [&](const GroupItem& item) { return item.title == title; });
    EXPECT_NE(at, wanted.use.end()) << title;
    if (at != wanted.use.end()) {
      wanted.lock.push_back(*at);
      wanted.use.erase(at);
    }
    return wanted;
  }
  std::string ini() const { return root.read("WINDOWS/PROGMAN.INI"); }
  size_t backups() const {
    const std::string folder = root.file("WINDOWS/PMWARDEN.BAK");
    if (!std::filesystem::exists(folder)) return 0;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
  }

  test::TempDir root;
  std::string windowsDir;
  HostFileSystem fs;
  test::FakeEnvironment env;
  Installation inst;
};

TEST_F(InstallationChangeTest, EachEndOfAChangeAndWhatItLeaves) {
  struct Case {
    const char* name;
    // Done after the installation is read and before the change.
    std::function<void(InstallationChangeTest&)> meanwhile;
    std::function<EditorChoices(InstallationChangeTest&)> wanted;
    ChangeStatus status;
    std::string words;  // a part of what the user is told; "" for none
  } cases[] = {
      {"written", [](InstallationChangeTest&) {},
       [](InstallationChangeTest& t) { return t.locking("Main"); }, ChangeStatus::Written, ""},
      {"the lock held by another program",
       [](InstallationChangeTest&) {}, [](InstallationChangeTest& t) { return t.locking("Main"); },
       ChangeStatus::Busy, "PROGMAN.INI is being changed by another program"},
      {"the file changed since it was read",
       [](InstallationChangeTest& t) {
         t.root.write("WINDOWS/PROGMAN.INI", t.ini() + "[Other]\r\nKey=1\r\n");
       },
       [](InstallationChangeTest& t) { return t.locking("Main"); }, ChangeStatus::ChangedOnDisk, ""},
      {"PROGMAN.EXE missing for a protection", [](InstallationChangeTest& t) {
         std::filesystem::remove(t.root.file("WINDOWS/PROGMAN.EXE"));
       },
       [](InstallationChangeTest& t) {
         EditorChoices wanted = t.locking("Main");
         wanted.writeProtect = true;
         return wanted;
       },
       ChangeStatus::ProgmanExeFailed, "PROGMAN.EXE cannot be found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::WriteDemoWindows(root.path());
    std::filesystem::remove_all(root.file("WINDOWS/PMWARDEN.BAK"));
    load();
    std::unique_ptr<FileLock> other;
    if (c.status == ChangeStatus::Busy) {
      std::string err;
      other = fs.lockExclusive(windowsDir + "PMWARDEN.LCK", 0, &err);
      ASSERT_TRUE(other) << err;
    }
    c.meanwhile(*this);
    const std::string before = ini();
    const ChangeOutcome out = change(fs, c.wanted(*this));
    EXPECT_EQ(out.status, c.status) << out.words;
    if (c.words.empty())
      EXPECT_EQ(out.words, "");
    else
      EXPECT_NE(out.words.find(c.words), std::string::npos) << out.words;
    if (c.status == ChangeStatus::Written) {
      EXPECT_NE(ini().find(";[PMWarden]Group1=C:\\WINDOWS\\MAIN.GRP\r\n"), std::string::npos) << ini();
      EXPECT_EQ(backups(), 1u);
    } else {
      EXPECT_EQ(ini(), before);  // nothing written
      EXPECT_EQ(backups(), 0u);
      EXPECT_EQ(test::HostMode(root.file("WINDOWS/PROGMAN.INI")) & 0200, 0200u);
    }
  }
}

// Asked again for what it already is, nothing is written, not even a
// backup.
TEST_F(InstallationChangeTest, WhatIsAlreadySoWritesNothing) {
  ASSERT_EQ(change(fs, locking("Main")).status, ChangeStatus::Written);
  load();
  const std::string before = ini();
  const ChangeOutcome again = change(fs, inst.choices);
  EXPECT_EQ(again.status, ChangeStatus::AlreadySo);
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(backups(), 1u);
  // The store keeps its lines for a change after this one.
  EXPECT_EQ(change(fs, locking("Accessories")).status, ChangeStatus::Written);
  EXPECT_NE(ini().find(";[PMWarden]Group2=C:\\WINDOWS\\ACCESSOR.GRP\r\n"), std::string::npos) << ini();
}

// A file a save would damage is refused before anything else.
TEST_F(InstallationChangeTest, AFileASaveWouldDamageIsRefusedInTheWordsOfBothPrograms) {
  std::string text = ini();
  text.insert(text.find("[Groups]"), std::string(303, 'L') + "\r\n");
  root.write("WINDOWS/PROGMAN.INI", text);
  load();
  const ChangeOutcome out = change(fs, locking("Main"));
  EXPECT_EQ(out.status, ChangeStatus::Refused);
  EXPECT_EQ(out.words, windowsDir +
                           "PROGMAN.INI cannot be written whole (line 8 is longer than 255 characters: "
                           "a save would cut it there); nothing written. pmwarden-ctl backups lists "
                           "the copies kept in PMWARDEN.BAK, and restore puts one back in its place");
  EXPECT_EQ(ini(), text);
}

// A write that does not hold (a mount that drops it) is not taken for
// done: the file read again is compared with what was asked.
TEST_F(InstallationChangeTest, AWriteThatDoesNotHoldIsToldWithWhatDiffers) {
  test::FaultyFileSystem dropping(fs);
  dropping.dropRenamesOnto("PROGMAN.INI");
  EditorChoices wanted = locking("Main");
  wanted.restrictions[kNoRun] = 1;
  const std::string before = ini();
  const ChangeOutcome out = change(dropping, wanted);
  EXPECT_EQ(out.status, ChangeStatus::ReadBackDiffers);
  EXPECT_EQ(out.differences, (std::vector<std::string>{"Main (Group1) is not locked", "NoRun is 0, not 1"}));
  EXPECT_EQ(ini(), before);
}

}  // namespace
}  // namespace pmw
