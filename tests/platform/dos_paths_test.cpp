/*
 * Checks how a DriveMap turns DOS paths into host paths. Each test lays out a real folder tree in
 * a TempDir, sets the variables that say where drives come from, builds the map and compares
 * hostPath's answer with the host spelling expected. The three tests take drives from three
 * places: the parent of the Windows directory, PMWARDEN_DRIVES, and the dosdevices links of a Wine
 * prefix.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos_paths.h"
#include "platform/windows_directory.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::FakeEnvironment;
using test::TempDir;

TEST(DriveMap, WithoutSettingsCIsTheParentOfTheWindowsDirectory) {
  TempDir root;
  root.write("windows/games.grp", "g");
  root.write("Apps/Word.grp", "w");
  HostFileSystem fs;
  FakeEnvironment env;
  std::string windows = root.file("windows");
  DriveMap drives = DriveMap::FromEnvironment(env, fs, windows);

  struct Case {
    std::string dos;
    std::optional<std::string> host;
  } cases[] = {
      {"C:\\WINDOWS\\GAMES.GRP", root.file("windows/games.grp")},
      {"c:\\apps\\WORD.GRP", root.file("Apps/Word.grp")},
      {"games.grp", root.file("windows/games.grp")},  // relative to the Windows directory
      {"\\APPS\\WORD.GRP", root.file("Apps/Word.grp")},
      {"C:\\WINDOWS\\..\\..\\..\\APPS\\WORD.GRP", root.file("Apps/Word.grp")},  // never above C:
      // Relative to the Windows directory, ".." climbs to the root of C:,
      // and no further.
      {"..\\APPS\\WORD.GRP", root.file("Apps/Word.grp")},
      {"..\\..\\..\\APPS\\WORD.GRP", root.file("Apps/Word.grp")},
      {".\\..\\WINDOWS\\GAMES.GRP", root.file("windows/games.grp")},
      {"C:\\WINDOWS\\NEW.GRP", root.file("windows/NEW.GRP")},  // not there yet: as spelled
      {"D:\\APPS\\WORD.GRP", std::nullopt},                    // unmapped drive
  };
  // The last argument is the folder that paths without a drive or leading backslash start from, so
  // games.grp alone is found in root/windows.
  for (const Case& c : cases) EXPECT_EQ(drives.hostPath(fs, c.dos, windows), c.host) << c.dos;
}

TEST(DriveMap, DrivesFromTheDrivesVariable) {
  TempDir root;
  root.write("c/WINDOWS/MAIN.GRP", "m");
  root.write("cdrom/APPS/WORD.GRP", "w");
  HostFileSystem fs;
  FakeEnvironment env;
  // Entries are parted by semicolons, and a drive letter counts in either case: the d= entry
  // answers for D:\APPS\WORD.GRP below.
  env.variables["PMWARDEN_DRIVES"] = "C=" + root.file("c") + ";d=" + root.file("cdrom");
  DriveMap drives = DriveMap::FromEnvironment(env, fs, root.file("c/WINDOWS"));
  EXPECT_EQ(drives.hostPath(fs, "C:\\windows\\main.grp", ""), root.file("c/WINDOWS/MAIN.GRP"));
  EXPECT_EQ(drives.hostPath(fs, "D:\\APPS\\WORD.GRP", ""), root.file("cdrom/APPS/WORD.GRP"));
  EXPECT_EQ(drives.hostPath(fs, "E:\\X.GRP", ""), std::nullopt);
  // From c/WINDOWS the first ".." reaches the root of C: and the second stays there, so
  // WINDOWS\MAIN.GRP is looked up under c.
  EXPECT_EQ(drives.hostPath(fs, "..\\..\\WINDOWS\\MAIN.GRP", root.file("c/WINDOWS")),
            root.file("c/WINDOWS/MAIN.GRP"));
}

TEST(DriveMap, InsideAWinePrefixDrivesAreItsDosDevices) {
  TempDir root;
  root.write("prefix/drive_c/windows/PROGMAN.INI", "");
  root.write("prefix/drive_c/windows/Main.grp", "m");
  root.write("elsewhere/WORD.GRP", "w");
  std::filesystem::create_directories(root.file("prefix/dosdevices"));
  std::filesystem::create_directory_symlink("../drive_c", root.file("prefix/dosdevices/c:"));
  std::filesystem::create_directory_symlink(root.file("elsewhere"), root.file("prefix/dosdevices/e:"));
  HostFileSystem fs;
  FakeEnvironment env;
  env.variables["WINEPREFIX"] = root.file("prefix");
  std::string windows = GetWindowsDirectory(env, fs);
  EXPECT_EQ(windows, root.file("prefix/drive_c/windows"));
  DriveMap drives = DriveMap::FromEnvironment(env, fs, windows);
  // The answer keeps the link's path, dosdevices/c:, although the Windows directory was found as
  // drive_c/windows. Both spellings reach the same file, so comparing them as strings would not
  // show that.
  EXPECT_EQ(drives.hostPath(fs, "C:\\WINDOWS\\MAIN.GRP", windows),
            root.file("prefix/dosdevices/c:/windows/Main.grp"));
  EXPECT_EQ(drives.hostPath(fs, "E:\\word.grp", windows), root.file("prefix/dosdevices/e:/WORD.GRP"));
  EXPECT_EQ(drives.hostPath(fs, "D:\\X.GRP", windows), std::nullopt);
  // ".." from the Windows directory stops at the root of C:, the link's folder.
  EXPECT_EQ(drives.hostPath(fs, "..\\..\\WINDOWS\\MAIN.GRP", windows),
            root.file("prefix/dosdevices/c:/windows/Main.grp"));
}

}  // namespace
}  // namespace pmw
