#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/file_services.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

size_t entriesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(SaveFileAtomically, ReplacesContentKeepingModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.write("PROGMAN.INI", "old");
  test::SetHostMode(path, 0640);
  HostFileSystem fs;
  std::string err;
  ASSERT_TRUE(SaveFileAtomically(fs, path, "new content", {}, &err)) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "new content");
  EXPECT_EQ(test::HostMode(path), 0640u);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(SaveFileAtomically, CanGiveTheNewFileAnOldStamp) {
  TempDir dir;
  std::string path = dir.write("PROGMAN.EXE", "old");
  HostFileSystem fs;
  FileStamp stamp{700000000, 5};
  SaveOptions options;
  options.stamp = stamp;
  ASSERT_TRUE(SaveFileAtomically(fs, path, "new", options, nullptr));
  FileStamp back;
  ASSERT_TRUE(fs.getStamp(path, &back, nullptr));
  EXPECT_EQ(back, stamp);
}

TEST(SaveFileAtomically, CreatesAFileThatDoesNotExistYet) {
  TempDir dir;
  HostFileSystem fs;
  ASSERT_TRUE(SaveFileAtomically(fs, dir.file("NEW.INI"), "x", {}, nullptr));
  EXPECT_EQ(dir.read("NEW.INI"), "x");
}

// Every operation of the save fails in turn; the file then holds the old
// content or the new one, byte for byte, and no temporary file is left.
TEST(SaveFileAtomically, FailureAtAnyStepLeavesOldOrNewContentOnly) {
  const std::string oldContent(70000, 'o');
  const std::string newContent = std::string(50000, 'n') + "\r\n";
  std::set<std::string> failedSteps;
  for (int step = 1;; ++step) {
    TempDir dir;
    std::string path = dir.write("PROGMAN.INI", oldContent);
    HostFileSystem host;
    test::FaultyFileSystem fs(host);
    fs.failAt(step);
    std::string err;
    bool ok = SaveFileAtomically(fs, path, newContent, {}, &err);
    if (!fs.injected()) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(dir.read("PROGMAN.INI"), newContent);
      break;
    }
    failedSteps.insert(fs.failedOperation());
    std::string now = dir.read("PROGMAN.INI");
    EXPECT_TRUE(now == oldContent || now == newContent) << "step " << step << " " << fs.failedOperation();
    if (!ok) {
      EXPECT_EQ(now, oldContent) << "a reported failure must leave the old file";
      EXPECT_EQ(err, "Cannot save \"" + path + "\": Injected failure of " + fs.failedOperation());
    }
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "step " << step;
  }
  for (const char* step : {"create", "write", "flush", "rename"})
    EXPECT_TRUE(failedSteps.count(step)) << step << " was never made to fail";
}

}  // namespace
}  // namespace pmw
