#include "progman/backups.h"

#include <gtest/gtest.h>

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
  EXPECT_NE(err.find("There is no backup PROGMAN-19990101-000000.INI"), std::string::npos) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "current\r\n");

  TempDir empty;
  EXPECT_FALSE(RestoreProgmanBackupCopy(fs, empty.path() + "/", "", &restored, &err));
  EXPECT_NE(err.find("There is no backup of PROGMAN.INI"), std::string::npos) << err;
}

}  // namespace
}  // namespace pmw
