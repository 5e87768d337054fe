/*
 * Runs HostFileSystem and the helpers built on it against real files in a TempDir: opening,
 * saving, attributes, renaming, locks, folders, time stamps, records and name lookup. A typical
 * test prepares a file by ordinary means, makes one call and then reads the disk back, so that the
 * effect is checked and not just the return value. Error texts are compared by the part a user
 * needs, such as the file name or the reason. Several tests need a Unix host, with its mode bits,
 * umask and /proc.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_services.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

TEST(HostFileSystem, ReadOnlyFileIsRefusedForWritingEvenAsRoot) {
  TempDir dir;
  std::string path = dir.write("PROGMAN.INI", "x");
  test::SetHostMode(path, 0444);
  HostFileSystem fs;
  std::string err;
  // The kernel lets root write to a 0444 file, so for root this open can only fail if the mode
  // bits themselves are looked at.
  EXPECT_EQ(fs.open(path, OpenMode::ReadWrite, 1, &err), nullptr);
  EXPECT_NE(err.find("PROGMAN.INI"), std::string::npos) << err;
  EXPECT_NE(fs.open(path, OpenMode::ReadOnly, 1, &err), nullptr);
  // Replacing a file by a rename needs write access to its folder alone, so a save must honour the
  // file's own read-only mode as well.
  EXPECT_FALSE(SaveFileAtomically(fs, path, "y", {}, &err));
  EXPECT_EQ(dir.read("PROGMAN.INI"), "x");
}

TEST(HostFileSystem, AttributesSetClearAndRestoreTheExactMode) {
  TempDir dir;
  std::string path = dir.write("f", "");
  test::SetHostMode(path, 0664);
  HostFileSystem fs;
  FileAttributes before;
  ASSERT_TRUE(fs.getAttributes(path, &before, nullptr));
  EXPECT_FALSE(before.readOnly());

  ASSERT_TRUE(fs.setAttributes(path, before.withReadOnly(), nullptr));
  // Read-only takes the write bit from owner, group and others alike: 0664 becomes 0444.
  EXPECT_EQ(test::HostMode(path), 0444u);
  FileAttributes ro;
  ASSERT_TRUE(fs.getAttributes(path, &ro, nullptr));
  EXPECT_TRUE(ro.readOnly());
  // Clearing read-only gives the owner the write bit only.
  ASSERT_TRUE(fs.setAttributes(path, ro.withoutReadOnly(), nullptr));
  // 0444 with the owner's write bit, 0200, is 0644. The group's bit from 0664 is lost here, so
  // code that wants the old mode back must keep the attributes it read first.
  EXPECT_EQ(test::HostMode(path), 0644u);
  ASSERT_TRUE(fs.setAttributes(path, before, nullptr));
  EXPECT_EQ(test::HostMode(path), 0664u);
}

TEST(HostFileSystem, RenameNoReplaceNeverTakesATakenName) {
  TempDir dir;
  std::string from = dir.write("new", "new"), to = dir.write("taken", "old");
  HostFileSystem fs;
  bool taken = false;
  std::string err;
  EXPECT_FALSE(fs.renameNoReplace(from, to, &taken, &err));
  EXPECT_TRUE(taken);
  EXPECT_EQ(dir.read("taken"), "old");
  EXPECT_EQ(dir.read("new"), "new");
  ASSERT_TRUE(fs.renameNoReplace(from, dir.file("free"), &taken, &err)) << err;
  // A successful call also writes the flag: it was still true from the refused rename.
  EXPECT_FALSE(taken);
  EXPECT_EQ(dir.read("free"), "new");
  EXPECT_FALSE(dir.exists("new"));
}

TEST(HostFileSystem, AnExclusiveLockMakesTheNextWaitThenGiveUpUntilItGoes) {
  TempDir dir;
  HostFileSystem fs;
  std::string path = dir.file("PMWARDEN.LCK"), err;
  std::unique_ptr<FileLock> first = fs.lockExclusive(path, 0, &err);
  ASSERT_TRUE(first) << err;
  EXPECT_TRUE(dir.exists("PMWARDEN.LCK"));
  bool held = false;
  // Both locks are asked for by one process, so the lock must conflict even there. Classic POSIX
  // record locks would not, since they belong to the process as a whole.
  EXPECT_FALSE(fs.lockExclusive(path, 30, &err, &held));
  EXPECT_NE(err.find("another program holds the lock"), std::string::npos) << err;
  EXPECT_TRUE(held);
  // The lock lasts as long as its FileLock object; destroying that is what lets the next caller
  // in.
  first.reset();
  EXPECT_TRUE(fs.lockExclusive(path, 0, &err, &held)) << err;
  EXPECT_FALSE(held);
  // Only a regular file is a lock file; that is no lock held by another.
  held = true;
  EXPECT_FALSE(fs.lockExclusive(dir.mkdir("folder"), 0, &err, &held));
  EXPECT_FALSE(held);
}

TEST(HostFileSystem, AFolderIsMadeWithExactlyTheModeAsked) {
  TempDir dir;
  HostFileSystem fs;
  ::mode_t before = ::umask(0077);
  // Under umask 0077 a plain mkdir with 0755 would give 0700, so the mode asked for must be set
  // regardless of the umask.
  EXPECT_TRUE(fs.makeDirectory(dir.file("open"), 0755, nullptr));
  ::umask(before);
  // The umask belongs to the whole process, so it is put back before anything else is made.
  EXPECT_TRUE(fs.makeDirectory(dir.file("closed"), 0700, nullptr));
  EXPECT_EQ(test::HostMode(dir.file("open")), 0755u);
  EXPECT_EQ(test::HostMode(dir.file("closed")), 0700u);
}

// A file far too large for what it should be (a sparse PROGMAN.INI of
// gigabytes, a file of /proc that never ends) is refused, not read until
// memory runs out.
TEST(HostFileSystem, AFileTooLargeToBeReadWholeIsRefused) {
  TempDir dir;
  // The file starts empty and is then stretched to one byte past the limit, which sets its length
  // without writing 64 MB of data.
  std::string path = dir.write("PROGMAN.INI", "");
  std::filesystem::resize_file(path, kLargestWholeFile + 1);
  HostFileSystem fs;
  std::string content, err;
  EXPECT_FALSE(ReadWholeFile(fs, path, &content, &err));
  EXPECT_NE(err.find("it is larger than 64 MB"), std::string::npos) << err;
}

// No file is opened through a /proc "magic link", which would reach a
// file this process holds open past the folders that close it.
TEST(HostFileSystem, NothingIsOpenedThroughTheProcessesOwnDescriptorLinks) {
  TempDir dir;
  std::string path = dir.write("secret", "SECRET");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  HostFileSystem fs;
  std::string content, err;
  // The descriptor is open and readable, so only the path can be the reason for the refusal.
  // Reading the same file by its ordinary path then succeeds.
  EXPECT_FALSE(ReadWholeFile(fs, "/proc/self/fd/" + std::to_string(fd), &content, &err));
  EXPECT_TRUE(ReadWholeFile(fs, path, &content, &err)) << err;
  ::close(fd);
}

TEST(HostFileSystem, StampIsKeptToTheNanosecond) {
  TempDir dir;
  std::string path = dir.write("f", "");
  HostFileSystem fs;
  // Seconds, then nanoseconds. The odd digits would show rounding to micro- or milliseconds.
  FileStamp stamp{1234567890, 123456789};
  ASSERT_TRUE(fs.setStamp(path, stamp, nullptr));
  FileStamp back;
  ASSERT_TRUE(fs.getStamp(path, &back, nullptr));
  EXPECT_EQ(back, stamp);
}

TEST(HostFileSystem, RecordsReadAndWriteAtRecordPositions) {
  TempDir dir;
  std::string path = dir.write("f", std::string(1024 + 100, 'a'));
  HostFileSystem fs;
  auto file = fs.open(path, OpenMode::ReadWrite, 512, nullptr);
  ASSERT_NE(file, nullptr);
  uint64_t records = 0;
  ASSERT_TRUE(file->size(&records, nullptr));
  // 1124 bytes hold two whole records of 512; the 100 bytes left over are not counted.
  EXPECT_EQ(records, 2u);
  std::string block(512, 'b');
  // Positions count records, not bytes: record 1 starts at byte 512.
  ASSERT_TRUE(file->seek(1, nullptr));
  ASSERT_TRUE(file->write(block.data(), 1, nullptr));
  char buffer[1024];
  // Starts at a value the read cannot give, so the 0 below must have been written by the call.
  size_t got = 9;
  ASSERT_TRUE(file->seek(2, nullptr));
  ASSERT_TRUE(file->read(buffer, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);  // only 100 bytes left: no whole record, and no error
  ASSERT_TRUE(file->close(nullptr));
  EXPECT_EQ(dir.read("f"), std::string(512, 'a') + block + std::string(100, 'a'));
}

TEST(HostFileSystem, FailuresNameTheFile) {
  TempDir dir;
  HostFileSystem fs;
  std::string err;
  EXPECT_EQ(fs.open(dir.file("missing.grp"), OpenMode::ReadOnly, 1, &err), nullptr);
  EXPECT_NE(err.find("missing.grp"), std::string::npos);
  EXPECT_FALSE(fs.remove(dir.file("missing.grp"), &err));
  EXPECT_FALSE(fs.exists(dir.path()));  // a folder is not a file
  EXPECT_TRUE(fs.isDirectory(dir.path()));
}

struct ResolveCase {
  std::vector<std::string> files;
  std::string asked;
  std::string expected;
};

class ResolveNameTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveNameTest, FindsExactFirstThenWithoutRegardToCase) {
  const ResolveCase& c = GetParam();
  TempDir dir;
  // Each file holds its own name. Cases with two spellings of one name need a host file system
  // that tells case apart.
  for (const std::string& f : c.files) dir.write(f, f);
  HostFileSystem fs;
  EXPECT_EQ(ResolveName(fs, dir.path() + "/", c.asked), dir.path() + "/" + c.expected);
  // One resolver asked for many names of a folder answers each the same.
  NameResolver many(fs);
  for (const std::string& other : {"OTHER.INI", "progman.INI", "X.GRP"}) many.resolve(dir.path() + "/", other);
  EXPECT_EQ(many.resolve(dir.path() + "/", c.asked), dir.path() + "/" + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolveNameTest,
    ::testing::Values(ResolveCase{{"progman.ini"}, "PROGMAN.INI", "progman.ini"},
                      ResolveCase{{"Progman.Ini", "PROGMAN.INI"}, "PROGMAN.INI", "PROGMAN.INI"},
                      ResolveCase{{"Progman.Ini", "progman.ini"}, "PROGMAN.INI", "Progman.Ini"},
                      ResolveCase{{"other.ini"}, "PROGMAN.INI", "PROGMAN.INI"},
                      // Only ASCII letters fold: an accented letter must match exactly.
                      ResolveCase{{"caf\xe9.grp"}, "CAF\xc9.GRP", "CAF\xc9.GRP"}));

}  // namespace
}  // namespace pmw
