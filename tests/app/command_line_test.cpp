#include "app/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

TEST(IsUninstallRequest, OnlyTheOneWordInAnyCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool uninstall;
  } cases[] = {
      {{"-UNINSTALL"}, true},
      {{"-uninstall"}, true},
      {{"-UnInstall", "more"}, true},
      {{"uninstall"}, false},
      {{"notepad.exe", "-UNINSTALL"}, false},
      {{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsUninstallRequest(c.arguments), c.uninstall) << ::testing::PrintToString(c.arguments);
}

// The launcher's command as the password window names it: each argument
// readable as the one it is, nothing in it able to break or redraw the line.
TEST(ShownCommandLine, EachArgumentReadsAsTheOneItIs) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;
  } cases[] = {
      {{"dosbox", "-conf", "lab.conf"}, "dosbox -conf lab.conf"},
      {{"wine", "C:\\Program Files\\Encarta\\encarta.exe"},
       "wine \"C:\\\\Program Files\\\\Encarta\\\\encarta.exe\""},
      {{"touch", "launched with blank"}, "touch \"launched with blank\""},
      {{"echo", ""}, "echo \"\""},
      {{"echo", "say \"hi\""}, "echo \"say \\\"hi\\\"\""},
      {{"a\tb"}, "\"a\\tb\""},
      {{"two\nlines", "bell\x07", "csi\xC2\x9B"}, "two\\nlines bell\\x07 csi\\xC2\\x9B"},
      {{"/usr/bin/caf\xC3\xA9"}, "/usr/bin/caf\xC3\xA9"},
      {{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownCommandLine(c.arguments), c.shown) << ::testing::PrintToString(c.arguments);
}

// A host Windows directory runs the uninstall program as a host program;
// one of a Wine prefix runs a Windows executable under wine in the prefix,
// with the log as a path of the prefix's drives.
TEST(MakeUninstallCommand, HostProgramOrWineInThePrefix) {
  TempDir dir;
  HostFileSystem fs;
  dir.write("dos/WINDOWS/UNWISE.EXE", "#!/bin/sh\n");
  dir.write("dos/PMWARDEN/INSTALL.LOG", "log");
  UninstallCommand host = MakeUninstallCommand(fs, dir.file("dos/WINDOWS/"), dir.file("dos/PMWARDEN/"));
  EXPECT_EQ(host.arguments, (std::vector<std::string>{dir.file("dos/WINDOWS/UNWISE.EXE"), "/A",
                                                      dir.file("dos/PMWARDEN/INSTALL.LOG")}));
  EXPECT_TRUE(host.environment.empty());

  std::string prefix = dir.file("wine");
  dir.write("wine/drive_c/windows/unwise.exe", "MZ\x90\x00");
  dir.write("wine/drive_c/pmwarden/install.log", "log");
  std::filesystem::create_directories(prefix + "/dosdevices");
  std::filesystem::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
  std::filesystem::create_directory_symlink("/", prefix + "/dosdevices/z:");
  UninstallCommand wine = MakeUninstallCommand(fs, prefix + "/drive_c/windows/",
                                               prefix + "/drive_c/pmwarden/");
  EXPECT_EQ(wine.arguments, (std::vector<std::string>{"wine", prefix + "/drive_c/windows/unwise.exe",
                                                      "/A", "C:\\pmwarden\\install.log"}));
  EXPECT_EQ(wine.environment, std::vector<std::string>{"WINEPREFIX=" + prefix});

  // Not a Windows executable: a host program, even in a prefix.
  dir.write("wine/drive_c/windows/unwise.exe", "#!/bin/sh\n");
  EXPECT_EQ(MakeUninstallCommand(fs, prefix + "/drive_c/windows/", prefix + "/drive_c/pmwarden/")
                .arguments.front(),
            prefix + "/drive_c/windows/unwise.exe");
}

TEST(RestoreProgmanBackup, MovesTheBackupOverInOneStep) {
  TempDir dir;
  HostFileSystem fs;
  dir.write("WINDOWS/progman.ini", "current");
  std::string err;
  EXPECT_EQ(RestoreProgmanBackup(fs, dir.file("PMWARDEN/"), dir.file("WINDOWS/"), &err),
            BackupRestore::NoBackup);
  dir.mkdir("PMWARDEN/PROGMAN.INI");  // a folder is no backup
  EXPECT_EQ(RestoreProgmanBackup(fs, dir.file("PMWARDEN/"), dir.file("WINDOWS/"), &err),
            BackupRestore::NoBackup);
  std::filesystem::remove(dir.file("PMWARDEN/PROGMAN.INI"));
  dir.write("PMWARDEN/Progman.ini", "as installed");
  EXPECT_EQ(RestoreProgmanBackup(fs, dir.file("PMWARDEN/"), dir.file("WINDOWS/"), &err),
            BackupRestore::Restored)
      << err;
  EXPECT_EQ(dir.read("WINDOWS/progman.ini"), "as installed");  // the file's own spelling kept
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("WINDOWS")),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_FALSE(dir.exists("PMWARDEN/Progman.ini"));
}

// The package puts the program folder under /usr and the Windows
// directory is often under /home: the restore works across file systems.
TEST(RestoreProgmanBackup, WorksAcrossFileSystems) {
  TempDir windows;
  struct stat here {}, there {};
  if (::stat("/dev/shm", &there) != 0 || ::stat(windows.path().c_str(), &here) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system (/dev/shm) to put the program folder on";
  std::string name = "/dev/shm/pmw-program-XXXXXX";
  ASSERT_NE(::mkdtemp(name.data()), nullptr);
  const std::string program = name;
  test::WriteHostFile(program + "/PROGMAN.INI", "as installed");
  windows.write("PROGMAN.INI", "current");
  HostFileSystem fs;
  std::string err;
  EXPECT_EQ(RestoreProgmanBackup(fs, program + "/", windows.path() + "/", &err), BackupRestore::Restored)
      << err;
  EXPECT_EQ(windows.read("PROGMAN.INI"), "as installed");
  EXPECT_FALSE(std::filesystem::exists(program + "/PROGMAN.INI"));
  std::filesystem::remove_all(program);
}

}  // namespace
}  // namespace pmw
