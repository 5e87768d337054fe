#include "platform/reading_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_account.h"

namespace pmw {
namespace {

using test::TempDir;

// A folder of the test account's beside root's secret, in a folder all
// may pass through.
struct UserFolder : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(account.made()) << account.error();
    test::SetHostMode(dir.path(), 0755);
    secret = dir.write("rootonly/secret.txt", "SECRET-TEXT");
    test::SetHostMode(dir.file("rootonly"), 0700);
    test::SetHostMode(secret, 0600);
    home = dir.mkdir("home");
    own = dir.write("home/own.txt", "the user's");
    account.own(home);
    test::SetHostMode(own, 0600);
  }
  std::string read(HostFileSystem& fs, const std::string& path, std::string* err) {
    std::string text;
    return ReadWholeFile(fs, path, &text, err) ? text : "(unread)";
  }
  test::TestAccount account;
  TempDir dir;
  std::string secret, home, own;
};

// Root reads what the user's folder holds with the user's rights: the
// user's own files, and none of root's that the user links or hard-links
// there; what only root can change, root still reads.
TEST_F(UserFolder, RootReadsThroughAUsersFolderWithThatUsersRights) {
  std::filesystem::create_symlink(secret, home + "/link.txt");
  ASSERT_EQ(::lchown((home + "/link.txt").c_str(), account.uid(), account.gid()), 0);
  ASSERT_EQ(::link(secret.c_str(), (home + "/hard.txt").c_str()), 0);
  std::filesystem::create_directory_symlink(dir.file("rootonly"), home + "/dir");
  HostFileSystem fs;
  struct Case {
    std::string path, text, error;
  } cases[] = {
      {own, "the user's", ""},
      {home + "/link.txt", "(unread)", "Permission denied"},
      {home + "/hard.txt", "(unread)", "Permission denied"},
      {home + "/dir/secret.txt", "(unread)", "Permission denied"},
      {home + "/missing.txt", "(unread)", "No such file or directory"},
      {secret, "SECRET-TEXT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string err;
    EXPECT_EQ(read(fs, c.path, &err), c.text);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  std::vector<std::string> names;
  std::string err;
  EXPECT_FALSE(fs.listDirectory(home + "/dir", &names, &err));
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
  EXPECT_TRUE(fs.listDirectory(home, &names, &err)) << err;
  EXPECT_EQ(::geteuid(), 0u);
  EXPECT_EQ(::getegid(), 0u);
}

// A path that two users can change is read with neither's rights.
TEST_F(UserFolder, APathThatTwoUsersCanChangeIsRefused) {
  const std::string other = dir.mkdir("home/other");
  ASSERT_EQ(::chown(other.c_str(), 61002, 61002), 0);
  dir.write("home/other/file.txt", "whose?");
  HostFileSystem fs;
  std::string err;
  EXPECT_EQ(read(fs, other + "/file.txt", &err), "(unread)");
  EXPECT_NE(err.find("refusing to read \"" + other + "/file.txt\" as root"), std::string::npos) << err;
  EXPECT_NE(err.find("more than one user"), std::string::npos) << err;
}

// Threads reading at once each take the user's rights for their own
// opens only: root's files stay readable to the others all along, and
// the process is root again when they are done.
TEST_F(UserFolder, ThreadsTakeTheUsersRightsEachForItself) {
  HostFileSystem fs;
  std::atomic<int> ownRead{0}, secretRead{0}, wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string text, err;
        const bool user = (t + i) % 2 == 0;
        const bool got = ReadWholeFile(fs, user ? own : secret, &text, &err);
        if (got && text == (user ? "the user's" : "SECRET-TEXT")) ++(user ? ownRead : secretRead);
        else ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ownRead, 800);
  EXPECT_EQ(secretRead, 800);
  EXPECT_EQ(::geteuid(), 0u);
}

// Naming root as the user to work as is refused on a path that the user
// can change; on root's own folder it keeps root. In a child, since the
// rights taken last for the process's life.
TEST_F(UserFolder, RootIsNeverTheChosenUserOnAUsersPath) {
  for (const char* named : {"root", "0"}) {
    SCOPED_TRACE(named);
    std::string err, checked;
    EXPECT_FALSE(ActAsOwnerOf(home, named, "/", &checked, &err));
    EXPECT_NE(err.find("refusing to work as root on " + std::filesystem::canonical(home).string() +
                       " although root is named: " + account.name() + " can change what its path names"),
              std::string::npos)
        << err;
    EXPECT_TRUE(ActAsOwnerOf(dir.file("rootonly"), named, "/", &checked, &err)) << err;
    EXPECT_FALSE(ActingAccount());
  }
  const std::optional<int> named = test::ExitCodeOfChild([&] {
    std::string err, checked;
    const bool acting = ActAsOwnerOf(home, account.name(), "/", &checked, &err);
    return acting && ::geteuid() == account.uid() && ActingByName() ? 0 : 1;
  });
  EXPECT_EQ(named, 0);
}

// The lock file is its maker's alone, or its folder's group's where that
// group may write the folder; one found wider is narrowed first.
TEST(LockFile, IsItsMakersAloneAndAWiderOneIsNarrowed) {
  struct Case {
    const char* name;
    mode_t folder;
    int existing;  // -1: none
    mode_t expected;
  } cases[] = {
      {"made new", 0755, -1, 0600},
      {"found open to all", 0755, 0644, 0600},
      {"found writable by all", 0755, 0666, 0600},
      {"found narrower", 0755, 0400, 0400},
      {"made in a folder its group may write", 0775, -1, 0660},
      {"found open to all there", 02775, 0666, 0660},
  };
  HostFileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::SetHostMode(dir.path(), c.folder);
    const std::string path = dir.file("PMWARDEN.LCK");
    if (c.existing >= 0) test::SetHostMode(dir.write("PMWARDEN.LCK", ""), static_cast<mode_t>(c.existing));
    std::string err;
    auto lock = fs.lockExclusive(path, 0, &err);
    ASSERT_TRUE(lock) << err;
    EXPECT_EQ(test::HostMode(path) & 0777, c.expected);
  }
}

// Paths in commands that messages suggest survive a paste into a shell.
TEST(ShellWord, QuotesWhatAShellWouldTakeAsSyntax) {
  struct Case {
    const char* path;
    const char* word;
  } cases[] = {
      {"/home/anna/dos/WINDOWS", "/home/anna/dos/WINDOWS"},
      {"/srv/lab-1/c_drive/v2.0", "/srv/lab-1/c_drive/v2.0"},
      {"/home/user/W;id;#", "'/home/user/W;id;#'"},
      {"/home/user/My Windows", "'/home/user/My Windows'"},
      {"/tmp/$(reboot)", "'/tmp/$(reboot)'"},
      {"/tmp/it's", "'/tmp/it'\\''s'"},
      {"/tmp/a\nb", "'/tmp/a\nb'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellWord(c.path), c.word) << c.path;
}

}  // namespace
}  // namespace pmw
