#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/file_services.h"
#include "support/child_process.h"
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
    if (fs.failedOperation() == "syncFolder") {
      EXPECT_TRUE(ok) << "the new file is in place: no failure to tell";
      EXPECT_EQ(now, newContent);
    } else if (!ok) {
      EXPECT_EQ(now, oldContent) << "a reported failure must leave the old file";
      EXPECT_EQ(err, "Cannot save \"" + path + "\": Injected failure of " + fs.failedOperation());
    }
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "step " << step;
  }
  for (const char* step : {"create", "write", "flush", "rename", "syncFolder"})
    EXPECT_TRUE(failedSteps.count(step)) << step << " was never made to fail";
}

TEST(SaveFileAtomically, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
  TempDir dir;
  std::string target = dir.write("real/PROGMAN.INI", "old");
  dir.mkdir("win");
  std::string link = dir.file("win/PROGMAN.INI");
  std::filesystem::create_symlink("../real/PROGMAN.INI", link);
  HostFileSystem fs;
  std::string err;
  ASSERT_TRUE(SaveFileAtomically(fs, link, "new", {}, &err)) << err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadHostFile(target), "new");
  EXPECT_EQ(entriesIn(dir.file("real")), 1u);
  EXPECT_EQ(entriesIn(dir.file("win")), 1u);
}

TEST(SaveFileAtomically, OnlyARegularFileIsReplaced) {
  TempDir dir;
  std::string fifo = dir.file("PROGMAN.INI");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string toNull = dir.file("PROGMAN.EXE");
  std::filesystem::create_symlink("/dev/null", toNull);
  HostFileSystem fs;
  for (const std::string& path : {fifo, toNull}) {
    std::string err;
    EXPECT_FALSE(SaveFileAtomically(fs, path, "new", {}, &err)) << path;
    EXPECT_NE(err.find(kNotARegularFile), std::string::npos) << err;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  for (const auto& e : std::filesystem::directory_iterator("/dev"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".null.pmw")) << e.path();
}

TEST(SaveFileAtomically, RemovesWhatKilledSavesOfTheSameFileLeft) {
  TempDir dir;
  std::string path = dir.write("PROGMAN.INI", "old");
  const std::string gone = ".PROGMAN.INI.pmw2147483646-7";  // no such process
  const std::string running = ".PROGMAN.INI.pmw" + std::to_string(::getpid()) + "-99";
  for (const std::string& name : {gone, running, std::string(".OTHER.INI.pmw2147483646-1"),
                                  std::string(".PROGMAN.INI.pmwx-1"), std::string(".PROGMAN.INI.pmw-1")})
    dir.write(name, std::string(1000, 't'));
  HostFileSystem fs;
  ASSERT_TRUE(SaveFileAtomically(fs, path, "new", {}, nullptr));
  EXPECT_FALSE(dir.exists(gone));
  EXPECT_TRUE(dir.exists(running));  // a save in progress is left alone
  EXPECT_EQ(entriesIn(dir.path()), 5u);
}

// In a folder of copies each save has a name of its own: the leftovers
// of killed saves of any name go, those of running saves stay.
TEST(SaveFileAtomically, LeftoversOfAnyNameInAFolderGoWhenTheirProcessIsGone) {
  TempDir dir;
  const std::string gone = ".PROGMAN-20261223-101010.INI.pmw2147483646-0";
  const std::string running = ".PROGMAN-20261223-101011.INI.pmw" + std::to_string(::getpid()) + "-3";
  for (const std::string& name : {gone, running, std::string(".PROGMAN.INI.pmw12x-1"),
                                  std::string("PROGMAN-20261223-101010.INI")})
    dir.write(name, "t");
  HostFileSystem fs;
  RemoveSaveLeftovers(fs, dir.path());
  EXPECT_FALSE(dir.exists(gone));
  EXPECT_TRUE(dir.exists(running));
  EXPECT_EQ(entriesIn(dir.path()), 3u);
}

// A writer that holds the installation's lock knows no other save runs:
// every leftover of ours goes, also one whose process number is in use
// again (here this very process's), and only ours.
TEST(SaveFileAtomically, UnderTheLockEveryLeftoverGoesWhateverItsProcess) {
  TempDir dir;
  dir.write("PROGMAN.INI", "old");
  const std::string reused = ".PROGMAN.INI.pmw" + std::to_string(::getpid()) + "-99";
  for (const std::string& name : {reused, std::string(".PROGMAN.INI.pmw2147483646-7"),
                                  std::string(".OTHER.INI.pmw1-1"), std::string(".PROGMAN.INI.pmwx-1")})
    dir.write(name, "t");
  HostFileSystem fs;
  RemoveEveryLeftoverOf(fs, dir.file("PROGMAN.INI"));
  EXPECT_FALSE(dir.exists(reused));
  EXPECT_FALSE(dir.exists(".PROGMAN.INI.pmw2147483646-7"));
  EXPECT_TRUE(dir.exists(".OTHER.INI.pmw1-1"));    // another file's
  EXPECT_TRUE(dir.exists(".PROGMAN.INI.pmwx-1"));  // not a name we give
  EXPECT_EQ(entriesIn(dir.path()), 3u);

  const std::string copy = ".PROGMAN-20261223-101011.INI.pmw" + std::to_string(::getpid()) + "-3";
  dir.write(copy, "t");
  RemoveEveryLeftoverIn(fs, dir.path());
  EXPECT_FALSE(dir.exists(copy));
  EXPECT_FALSE(dir.exists(".OTHER.INI.pmw1-1"));
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

// A read-only file is replaced when the new one is asked to be read-only
// (or writable): the rename needs only the folder's rights. Without the
// option it is refused, as before.
TEST(SaveFileAtomically, AReadOnlyFileIsReplacedWithTheAttributeAsked) {
  TempDir dir;
  std::string path = dir.write("PROGMAN.INI", "old");
  test::SetHostMode(path, 0444);
  HostFileSystem fs;
  std::string err;
  EXPECT_FALSE(SaveFileAtomically(fs, path, "refused", {}, &err));
  EXPECT_EQ(err, "Cannot save \"" + path + "\": the file is read-only");
  SaveOptions options;
  options.readOnly = true;
  ASSERT_TRUE(SaveFileAtomically(fs, path, "still read-only", options, &err)) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "still read-only");
  EXPECT_EQ(test::HostMode(path), 0444u);
  options.readOnly = false;
  ASSERT_TRUE(SaveFileAtomically(fs, path, "writable", options, &err)) << err;
  EXPECT_EQ(test::HostMode(path), 0644u);
  options.readOnly = true;
  ASSERT_TRUE(SaveFileAtomically(fs, dir.file("NEW.INI"), "new", options, &err)) << err;
  EXPECT_EQ(test::HostMode(dir.file("NEW.INI")) & 0222, 0u);
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(SaveFileAtomically, CreateOnlyNeverReplacesAndTellsTheNameWasTaken) {
  TempDir dir;
  std::string path = dir.write("PROGMAN-1.INI", "first");
  HostFileSystem fs;
  SaveOptions options;
  options.createOnly = true;
  bool taken = false;
  options.nameTaken = &taken;
  options.newFileAttributes = FileAttributes{0600};
  std::string err;
  EXPECT_FALSE(SaveFileAtomically(fs, path, "second", options, &err));
  EXPECT_TRUE(taken);
  EXPECT_EQ(dir.read("PROGMAN-1.INI"), "first");
  taken = false;
  ASSERT_TRUE(SaveFileAtomically(fs, dir.file("PROGMAN-2.INI"), "second", options, &err)) << err;
  EXPECT_FALSE(taken);
  EXPECT_EQ(test::HostMode(dir.file("PROGMAN-2.INI")), 0600u);
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(SaveFileAtomically, SyncsTheFolderAfterTheRename) {
  TempDir dir;
  std::string path = dir.write("PROGMAN.INI", "old");
  HostFileSystem host;
  test::FaultyFileSystem fs(host);
  ASSERT_TRUE(SaveFileAtomically(fs, path, "new", {}, nullptr));
  const std::vector<std::string>& log = fs.log();
  auto rename = std::find(log.begin(), log.end(), "rename");
  ASSERT_NE(rename, log.end());
  EXPECT_NE(std::find(rename, log.end(), "syncFolder"), log.end());
}

// Kept by every save an ordinary account makes: of a writable file, and
// of one made read-only or saved read-only again (the write protection),
// which such an account may not give attributes once it is read-only.
TEST(SaveFileAtomically, KeepsExtendedAttributes) {
  struct Case {
    const char* name;
    mode_t before;
    std::optional<bool> readOnly;
    mode_t after;
  } cases[] = {
      {"a writable file", 0644, std::nullopt, 0644},
      {"made read-only", 0644, true, 0444},
      {"read-only, saved read-only", 0444, true, 0444},
      {"read-only, made writable", 0444, false, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.write("PROGMAN.INI", "old");
    if (::setxattr(path.c_str(), "user.pmwarden-test", "kept", 4, 0) != 0)
      GTEST_SKIP() << "this file system takes no user extended attributes: " << std::strerror(errno);
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    // Root may set them on any file: the save runs as an ordinary account.
    const uid_t uid = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t gid = ::geteuid() == 0 ? 65534 : ::getegid();
    ASSERT_EQ(::chown(dir.path().c_str(), uid, gid), 0);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    const std::optional<int> saved = test::ExitCodeOfChild([&] {
      if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
        return 2;
      HostFileSystem fs;
      SaveOptions options;
      options.readOnly = c.readOnly;
      return SaveFileAtomically(fs, path, "new", options, nullptr) ? 0 : 1;
    });
    ASSERT_EQ(saved, 0);
    EXPECT_EQ(test::HostMode(path) & 0777, c.after);
    char value[16] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.pmwarden-test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
}

// A hard-linked file is split: the saved name gets the new file, the other
// name keeps the old one. That is what replacing a file in one step means.
TEST(SaveFileAtomically, AHardLinkKeepsTheOldContent) {
  TempDir dir;
  std::string path = dir.write("PROGMAN.INI", "old");
  std::filesystem::create_hard_link(path, dir.file("COPY.INI"));
  HostFileSystem fs;
  ASSERT_TRUE(SaveFileAtomically(fs, path, "new", {}, nullptr));
  EXPECT_EQ(dir.read("PROGMAN.INI"), "new");
  EXPECT_EQ(dir.read("COPY.INI"), "old");
}

// On a full file system the save fails and the old file stays whole.
TEST(SaveFileAtomically, FullFileSystemKeepsTheOldFile) {
  TempDir dir;
  std::string mountPoint = dir.mkdir("small");
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN): " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const std::string oldContent(40000, 'o');
  std::string path = (test::WriteHostFile(mountPoint + "/PROGMAN.INI", oldContent), mountPoint + "/PROGMAN.INI");
  HostFileSystem fs;
  std::string err;
  EXPECT_FALSE(SaveFileAtomically(fs, path, std::string(40000, 'n'), {}, &err));
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_EQ(test::ReadHostFile(path), oldContent);
  EXPECT_EQ(entriesIn(mountPoint), 1u);
}

}  // namespace
}  // namespace pmw
