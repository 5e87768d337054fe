// Runs the built pmwarden as a user would, on a demo installation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "fixtures/demo_windows.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

// The copy is run from its own folder, so its settings record and a
// PMWARDEN.OLD beside it are the test's own.
ProgramRun runProgram(const std::string& exe, const std::string& windir) {
  std::string command = "cd / && WINDIR='" + windir + "' '" + exe + "' 2>&1";
  ProgramRun r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class ProgramRunTest : public ::testing::Test {
 protected:
  ProgramRunTest() {
    exe = dir.file("PMWARDEN/pmwarden");
    std::filesystem::create_directories(dir.file("PMWARDEN"));
    std::filesystem::copy_file(PMW_BUILT_EXECUTABLE, exe);
    windows = fixtures::WriteDemoWindows(dir.path());
  }
  test::TempDir dir;
  std::string exe, windows;
};

TEST_F(ProgramRunTest, ShowsWhatItLoadedFromTheDemo) {
  ProgramRun r = runProgram(exe, windows);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Password:          none"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("EditLevel=1 WriteProtect=0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Groups to lock:\n  Games "), std::string::npos) << r.output;
}

TEST_F(ProgramRunTest, MissingProgmanIniIsToldAndTheProgramEnds) {
  std::filesystem::remove(windows + "/PROGMAN.INI");
  ProgramRun r = runProgram(exe, windows);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("An error occurred while trying to read the PROGMAN.INI file."),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Groups to use"), std::string::npos);
}

TEST_F(ProgramRunTest, RecordOfAnOldVersionReachesTheRunningExecutable) {
  const std::string before = test::ReadHostFile(exe);
  std::string record(512, '\0');
  record[41] = 20;
  for (int i = 0; i < 20; ++i) record[42 + i] = static_cast<char>('Q' + i % 3);
  test::WriteHostFile(dir.file("PMWARDEN/pmwarden.old"), "old program" + record);

  ProgramRun first = runProgram(exe, windows);
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.output.find("Installation of new version of PMWarden completed."), std::string::npos)
      << first.output;
  std::string after = test::ReadHostFile(exe);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(after.size() - 512), record);
  EXPECT_FALSE(std::filesystem::exists(dir.file("PMWARDEN/pmwarden.old")));

  ProgramRun second = runProgram(exe, windows);
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("Password:          set"), std::string::npos) << second.output;
}

}  // namespace
}  // namespace pmw
