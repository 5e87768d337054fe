#include <gtest/gtest.h>

#include "platform/windows_directory.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::FakeEnvironment;
using test::TempDir;

TEST(GetWindowsDirectory, TakesWindirThenAWinePrefixThenTheCurrentFolder) {
  TempDir home;
  home.mkdir(".wine/drive_c/windows");
  HostFileSystem fs;

  FakeEnvironment env;
  env.current = "/somewhere/current";
  EXPECT_EQ(GetWindowsDirectory(env, fs), "/somewhere/current");

  env.variables["HOME"] = home.path();
  EXPECT_EQ(GetWindowsDirectory(env, fs), home.file(".wine/drive_c/windows"));

  env.variables["WINEPREFIX"] = "/prefix/";
  EXPECT_EQ(GetWindowsDirectory(env, fs), "/prefix/drive_c/windows");

  env.variables["WINDIR"] = "/dos/c/WINDOWS/";
  EXPECT_EQ(GetWindowsDirectory(env, fs), "/dos/c/WINDOWS");
}

// A relative Windows directory is made absolute and normal at once, so
// that C: (its parent) is the right folder.
TEST(GetWindowsDirectory, IsAbsoluteAndNormal) {
  HostFileSystem fs;
  struct Case {
    const char* windir;
    const char* current;
    const char* expected;
  } cases[] = {
      {".", "/lab/c/WINDOWS", "/lab/c/WINDOWS"},
      {"WINDOWS/.", "/lab/c", "/lab/c/WINDOWS"},
      {"../c/WINDOWS/", "/lab/d", "/lab/c/WINDOWS"},
      {"/lab/./c//WINDOWS/../WINDOWS", "/", "/lab/c/WINDOWS"},
  };
  for (const Case& c : cases) {
    FakeEnvironment env;
    env.current = c.current;
    env.variables["WINDIR"] = c.windir;
    EXPECT_EQ(GetWindowsDirectory(env, fs), c.expected) << c.windir;
  }
}

TEST(DirectoryPart, CutsAfterTheLastSeparatorButNeverAtTheFirstCharacter) {
  struct Case {
    std::string path;
    char separator;
    std::string expected;
  } cases[] = {
      {"C:\\TOOLS\\PMWARDEN.EXE", '\\', "C:\\TOOLS\\"},
      {"/opt/pmwarden/bin/pmwarden", '/', "/opt/pmwarden/bin/"},
      {"/pmwarden", '/', "/"},
      {"pmwarden", '/', "p"},
      {"\\PMWARDEN.EXE", '\\', "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryPart(c.path, c.separator), c.expected) << c.path;
}

}  // namespace
}  // namespace pmw
