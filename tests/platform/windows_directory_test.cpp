/*
 * Checks how the Windows directory is found, judged and described. Variables and the current
 * folder come from a fake environment, while folders that must exist are made in a temporary
 * directory and looked up through the host's file system. The search returns a path, with its
 * source when a remembered folder takes part. A folder the user picks is checked separately for
 * PROGMAN.INI, and a directory already settled on is then named with its kind and its C: folder.
 * The last test covers cutting a path down to its folder, with either separator.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/windows_directory.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::FakeEnvironment;
using test::TempDir;

// One environment gathers variables from the weakest source to the strongest, so each check also
// shows that the new one beats those set before it. Setting WINDIR first would hide the others.
TEST(GetWindowsDirectory, TakesWindirThenAWinePrefixThenTheCurrentFolder) {
  TempDir home;
  home.mkdir(".wine/drive_c/windows");
  HostFileSystem fs;

  FakeEnvironment env;
  env.current = "/somewhere/current";
  // The .wine folder already exists here, but without HOME nothing leads to it, so the current
  // folder is the answer.
  EXPECT_EQ(GetWindowsDirectory(env, fs), "/somewhere/current");

  env.variables["HOME"] = home.path();
  EXPECT_EQ(GetWindowsDirectory(env, fs), home.file(".wine/drive_c/windows"));

  // No folder is made at /prefix: a prefix named by the variable is taken at its word. The slash
  // at its end must not be doubled when drive_c/windows is added.
  env.variables["WINEPREFIX"] = "/prefix/";
  EXPECT_EQ(GetWindowsDirectory(env, fs), "/prefix/drive_c/windows");

  env.variables["WINDIR"] = "/dos/c/WINDOWS/";
  EXPECT_EQ(GetWindowsDirectory(env, fs), "/dos/c/WINDOWS");
}

// A relative Windows directory is made absolute and normal at once, so
// that C: (its parent) is the right folder.
TEST(GetWindowsDirectory, IsAbsoluteAndNormal) {
  HostFileSystem fs;
  // A relative windir is joined to current, then its dots are resolved: "../c/WINDOWS/" from
  // /lab/d is /lab/d/../c/WINDOWS, thus /lab/c/WINDOWS. An absolute one ignores current.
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

// The folder chosen in the windows comes after the variables, which are
// set on purpose, and before ~/.wine and the current folder, which are
// guesses; each result says what named it.
TEST(FindWindowsDirectory, VariablesThenTheRememberedFolderThenTheGuesses) {
  TempDir home;
  home.mkdir(".wine/drive_c/windows");
  HostFileSystem fs;
  using S = WindowsDirectorySource;
  struct Case {
    std::map<std::string, std::string> variables;
    // Empty means that no folder is remembered, and the search goes on to the guesses. The last
    // case shows that variables set to nothing count as unset.
    std::string remembered;
    std::string path;
    S source;
  } cases[] = {
      {{{"WINDIR", "/dos/c/WINDOWS"}, {"WINEPREFIX", "/p"}}, "/chosen", "/dos/c/WINDOWS", S::Windir},
      {{{"WINEPREFIX", "/p"}}, "/chosen", "/p/drive_c/windows", S::WinePrefixNamed},
      {{{"HOME", home.path()}}, "/chosen/WINDOWS/", "/chosen/WINDOWS", S::Remembered},
      {{{"HOME", home.path()}}, "", home.file(".wine/drive_c/windows"), S::HomeWine},
      {{}, "", "/somewhere/current", S::CurrentFolder},
      {{{"WINDIR", ""}, {"WINEPREFIX", ""}}, "/chosen", "/chosen", S::Remembered},
  };
  for (const Case& c : cases) {
    FakeEnvironment env;
    env.current = "/somewhere/current";
    env.variables = c.variables;
    FoundWindowsDirectory found = FindWindowsDirectory(env, fs, c.remembered);
    EXPECT_EQ(found.path, c.path) << c.remembered;
    EXPECT_EQ(found.source, c.source) << c.path;
  }
}

// A chosen folder is taken when it holds PROGMAN.INI, or is a Wine prefix
// whose drive_c/windows does (names in any case); anything else is
// refused in words that say what the folder lacks.
TEST(WindowsDirectoryIn, TheFolderItselfOrAPrefixsDriveCWindows) {
  TempDir root;
  root.write("dos/WINDOWS/PROGMAN.INI", "[Groups]\r\n");
  // Spelled unlike the DOS names on purpose: the match ignores case, yet the path given back must
  // be drive_c/Windows, as it is on disk.
  root.write("prefix/drive_c/Windows/progman.ini", "[Groups]\r\n");
  // A prefix without the file gets a refusal of its own, unlike a folder that is no prefix at all.
  root.mkdir("bare/drive_c/windows");
  root.mkdir("empty");
  root.mkdir("dos/WINDOWS/PROGMAN.INI.d");
  // A folder called PROGMAN.INI is not the file, so dirini is refused in the same words as empty.
  root.mkdir("dirini/PROGMAN.INI");
  HostFileSystem fs;
  struct Case {
    std::string folder;
    std::string windowsDir;  // "" when refused
    std::string refusal;
  } cases[] = {
      {root.file("dos/WINDOWS"), root.file("dos/WINDOWS"), ""},
      {root.file("dos/WINDOWS/"), root.file("dos/WINDOWS"), ""},
      {root.file("prefix"), root.file("prefix/drive_c/Windows"), ""},
      {root.file("bare"), "",
       root.file("bare") + " is a Wine prefix, but its drive_c/windows holds no PROGMAN.INI: "
                           "Windows 3.x is not installed there."},
      {root.file("empty"), "",
       root.file("empty") + " holds no PROGMAN.INI, and it is no Wine prefix with one in "
                            "drive_c/windows."},
      {root.file("dirini"), "",
       root.file("dirini") + " holds no PROGMAN.INI, and it is no Wine prefix with one in "
                             "drive_c/windows."},
      {root.file("missing"), "", root.file("missing") + " is not a folder."},
  };
  for (const Case& c : cases) {
    std::string windowsDir, refusal;
    // The expected result follows from windowsDir: a path means success, "" a refusal. Each case
    // also checks the other string, which stays empty.
    EXPECT_EQ(WindowsDirectoryIn(fs, c.folder, &windowsDir, &refusal), !c.windowsDir.empty())
        << c.folder;
    EXPECT_EQ(windowsDir, c.windowsDir) << c.folder;
    EXPECT_EQ(refusal, c.refusal) << c.folder;
  }
}

// The windows name the directory and its kind as its drives are seen: a
// folder chosen outside any prefix is a DOS drive folder even when the
// account has a ~/.wine, and one inside a prefix is that prefix's.
TEST(NameWindowsDirectory, WinePrefixOrDosDriveFolder) {
  TempDir root;
  root.mkdir("home/.wine/dosdevices");
  root.mkdir("home/.wine/drive_c/windows");
  root.mkdir("lab/prefix/dosdevices");
  root.mkdir("lab/prefix/drive_c/windows");
  root.mkdir("lab/dos/c/WINDOWS");
  HostFileSystem fs;
  struct Case {
    // The variables matter as well as the folder: the same lab/prefix/drive_c/windows is a Wine
    // prefix when only HOME is set, but a DOS drive folder when WINDIR names it. C: is the parent
    // folder unless PMWARDEN_DRIVES maps it elsewhere, as the last case does with /srv/dos/c.
    std::map<std::string, std::string> variables;
    std::string windowsDir;
    bool winePrefix;
    std::string line;
  } cases[] = {
      {{{"HOME", root.file("home")}}, root.file("lab/dos/c/WINDOWS/"), false,
       "Windows directory: " + root.file("lab/dos/c/WINDOWS") + " (DOS drive folder; C: is " +
           root.file("lab/dos/c") + ")"},
      {{{"HOME", root.file("home")}}, root.file("lab/prefix/drive_c/windows"), true,
       "Windows directory: " + root.file("lab/prefix/drive_c/windows") + " (Wine prefix " +
           root.file("lab/prefix") + ")"},
      {{{"HOME", root.file("home")}}, root.file("home/.wine/drive_c/windows"), true,
       "Windows directory: " + root.file("home/.wine/drive_c/windows") + " (Wine prefix " +
           root.file("home/.wine") + ")"},
      {{{"WINDIR", root.file("lab/prefix/drive_c/windows")}}, root.file("lab/prefix/drive_c/windows"),
       false,
       "Windows directory: " + root.file("lab/prefix/drive_c/windows") + " (DOS drive folder; C: is " +
           root.file("lab/prefix/drive_c") + ")"},
      {{{"PMWARDEN_DRIVES", "C=/srv/dos/c"}}, root.file("lab/dos/c/WINDOWS"), false,
       "Windows directory: " + root.file("lab/dos/c/WINDOWS") + " (DOS drive folder; C: is /srv/dos/c)"},
  };
  for (const Case& c : cases) {
    FakeEnvironment env;
    env.variables = c.variables;
    WindowsDirectoryNames names = NameWindowsDirectory(env, fs, c.windowsDir);
    EXPECT_EQ(names.winePrefix, c.winePrefix) << c.windowsDir;
    EXPECT_EQ(names.line(), c.line);
  }
}

// The first character is kept whatever it is, so "/pmwarden" gives "/" and "pmwarden", with no
// separator, gives "p". A result therefore need not end in the separator.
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
