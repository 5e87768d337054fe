// Runs the built pmwarden where it cannot show its windows. The runs with
// windows are the end-to-end tests under Xvfb.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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

ProgramRun runCommand(const std::string& command) {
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

// Without a display the program says so in one line and how to run it,
// and leaves with its exit code instead of crashing.
TEST_F(ProgramRunTest, WithoutADisplayItSaysSoInOneLine) {
  for (const char* display : {"", "DISPLAY=:4093 "}) {
    std::string command = std::string("cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                          display + "WINDIR='" + windows + "' '" + exe + "' 2>&1";
    ProgramRun r = runCommand(command);
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_TRUE(r.output.starts_with("PMWarden: cannot open a window")) << r.output;
    EXPECT_NE(r.output.find("xvfb-run -a pmwarden\n"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
}

}  // namespace
}  // namespace pmw
