#include "progman/backups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "progman/ini_lines.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

TEST(Backups, EverySaveKeepsTheFileAsItWasTheNewestTen) {
  TempDir dir;
  dir.write("PROGMAN.INI", "version 0\r\n");
  HostFileSystem fs;
  IniLineStore store;
  for (int v = 1; v <= 12; ++v) {
    store.IniLines = {"version " + std::to_string(v)};
    ASSERT_TRUE(SaveProgmanIni(store, dir.path() + "/", fs, nullptr));
  }
  std::vector<std::string> backups = ListBackups(fs, dir.path() + "/");
  ASSERT_EQ(backups.size(), kBackupsKept);
  // Oldest first: versions 2 to 11 (0 and 1 were the oldest of twelve).
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + backups.front()), "version 2\r\n");
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + backups.back()), "version 11\r\n");
  for (const std::string& b : backups) EXPECT_TRUE(b.starts_with("PROGMAN-")) << b;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "version 12\r\n");
}

TEST(Backups, NoFileNoCopy) {
  TempDir dir;
  HostFileSystem fs;
  std::string name = "x";
  EXPECT_TRUE(BackupProgmanIni(fs, dir.path() + "/", &name, nullptr));
  EXPECT_EQ(name, "");
  EXPECT_FALSE(dir.exists(kBackupFolder));
}

TEST(Backups, RestorePutsOneBackInOneStepAndKeepsTheCurrent) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "first\r\n");
  HostFileSystem fs;
  std::string first, second, err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &first, &err)) << err;
  dir.write("PROGMAN.INI", "second\r\n");
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &second, &err)) << err;
  EXPECT_NE(first, second);  // within one second: numbered
  dir.write("PROGMAN.INI", "current\r\n");

  std::string restored;
  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, first, &restored, &err)) << err;
  EXPECT_EQ(restored, first);
  EXPECT_EQ(dir.read("PROGMAN.INI"), "first\r\n");
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + ListBackups(fs, windowsDir).back()),
            "current\r\n");  // what it replaced is a backup now

  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, "", &restored, &err)) << err;  // the newest
  EXPECT_EQ(dir.read("PROGMAN.INI"), "current\r\n");

  EXPECT_FALSE(RestoreProgmanBackupCopy(fs, windowsDir, "PROGMAN-19990101-000000.INI", &restored, &err));
  EXPECT_NE(err.find("there is no backup PROGMAN-19990101-000000.INI"), std::string::npos) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "current\r\n");

  TempDir empty;
  EXPECT_FALSE(RestoreProgmanBackupCopy(fs, empty.path() + "/", "", &restored, &err));
  EXPECT_NE(err.find("there is no backup of PROGMAN.INI"), std::string::npos) << err;
}

// Names that are not ours, however close, are left alone and never stop
// a copy: a 20-digit number of the current second once aborted every write.
TEST(Backups, NamesThatDoNotParseAreIgnored) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  HostFileSystem fs;
  std::string made, err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  const std::string stem = made.substr(0, 23);
  const std::vector<std::string> strangers = {
      stem + "-99999999999999999999.INI", stem + "-0.INI", stem + "--2.INI", stem + "-2-3.INI",
      "PROGMAN-2026122x-101010.INI", "PROGMAN-20261223-1010.INI", "PROGMAN.INI"};
  for (const std::string& name : strangers) dir.write(std::string(kBackupFolder) + "/" + name, "x");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  EXPECT_EQ(backups.size(), 4u);
  for (const std::string& name : strangers) {
    EXPECT_EQ(std::find(backups.begin(), backups.end(), name), backups.end()) << name;
    EXPECT_TRUE(dir.exists(std::string(kBackupFolder) + "/" + name)) << name;
  }
  EXPECT_EQ(backups.back(), made);
}

// Copies dated after now (put there by someone) never make the copy just
// made go at once: the one reported kept is kept.
TEST(Backups, TheCopyJustMadeIsKeptWhateverTheFolderHolds) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  for (int month = 1; month <= 12; ++month) {
    char name[40];
    std::snprintf(name, sizeof name, "PROGMAN-2099%02d01-000000.INI", month);
    dir.write(std::string(kBackupFolder) + "/" + name, "planted");
  }
  HostFileSystem fs;
  std::string made, err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + made), "now\r\n");
  EXPECT_EQ(ListBackups(fs, windowsDir).size(), kBackupsKept);
}

// A copy is no more readable than the file it keeps, and the folder no
// more open than the Windows directory.
TEST(Backups, CopiesTakeTheModeOfTheFileAndTheFolderThatOfTheWindowsDirectory) {
  struct Case {
    unsigned iniMode, windowsMode, folderMode;
  } cases[] = {{0600, 0700, 0700}, {0644, 0755, 0755}, {0444, 0750, 0750}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iniMode);
    TempDir dir;
    std::string windowsDir = dir.mkdir("WINDOWS") + "/";
    test::SetHostMode(dir.write("WINDOWS/PROGMAN.INI", "secret\r\n"), c.iniMode);
    test::SetHostMode(dir.file("WINDOWS"), c.windowsMode);
    HostFileSystem fs;
    std::string made, err;
    ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
    EXPECT_EQ(test::HostMode(dir.file("WINDOWS/PMWARDEN.BAK/" + made)), c.iniMode);
    EXPECT_EQ(test::HostMode(dir.file("WINDOWS/PMWARDEN.BAK")), c.folderMode);
  }
}

// Copies made at once by several writers in one second are all kept.
TEST(Backups, CopiesMadeAtOnceAreAllKept) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  HostFileSystem fs;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, nullptr, nullptr));  // the folder exists
  std::vector<std::thread> writers;
  std::vector<std::string> names(8);
  std::vector<int> ok(8, 0);
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      HostFileSystem own;
      ok[i] = BackupProgmanIni(own, windowsDir, &names[i], nullptr);
    });
  for (std::thread& t : writers) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), 8);
  EXPECT_EQ(distinct.size(), 8u);
  EXPECT_EQ(ListBackups(fs, windowsDir).size(), 9u);
}

// A crash while a copy was being written leaves a temporary file in the
// backup folder; the next copy removes it.
TEST(Backups, TemporaryCopiesOfKilledSavesGo) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  const std::string leftover = std::string(kBackupFolder) + "/.PROGMAN-20261223-101010.INI.pmw2147483646-0";
  dir.write(leftover, "half");
  HostFileSystem fs;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, nullptr, nullptr));
  EXPECT_FALSE(dir.exists(leftover));
}

}  // namespace
}  // namespace pmw
