#include "platform/user_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/test_account.h"

namespace pmw {
namespace {

using test::FakeEnvironment;
using test::TempDir;

TEST(UserConfigPath, XdgConfigHomeWhenAbsoluteElseTheHomesDotConfig) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::string path;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/ann"}}, "/x/conf/pmwarden/pmwarden.conf"},
      {{{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/ann"}}, "/home/ann/.config/pmwarden/pmwarden.conf"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/ann/"}}, "/home/ann/.config/pmwarden/pmwarden.conf"},
      {{{"HOME", "relative"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    FakeEnvironment env;
    env.variables = c.variables;
    EXPECT_EQ(UserConfigPath(env), c.path);
  }
}

class UserConfigTest : public ::testing::Test {
 protected:
  UserConfigTest() { env.variables["XDG_CONFIG_HOME"] = dir.file("config"); }
  std::string remembered() {
    std::string out = "unset", err;
    EXPECT_TRUE(ReadRememberedWindowsDirectory(env, fs, &out, &err)) << err;
    return out;
  }
  std::string conf() const { return dir.file("config/pmwarden/pmwarden.conf"); }
  TempDir dir;
  HostFileSystem fs;
  FakeEnvironment env;
};

// Nothing remembered reads as none; what is remembered is read back as it
// was, blanks kept, in a file of the account's own that no one else may
// read, in folders made for it closed to others; a second choice replaces
// the first, and a file found open to others is narrowed.
TEST_F(UserConfigTest, RemembersInTheAccountsOwnFileAndReadsItBack) {
  EXPECT_EQ(remembered(), "");
  std::string err;
  ASSERT_TRUE(RememberWindowsDirectory(env, fs, "/home/ann/win 3.1/WINDOWS", &err)) << err;
  EXPECT_EQ(remembered(), "/home/ann/win 3.1/WINDOWS");
  EXPECT_EQ(test::HostMode(conf()), 0600u);
  EXPECT_EQ(test::HostMode(dir.file("config")), 0700u);
  EXPECT_EQ(test::HostMode(dir.file("config/pmwarden")), 0700u);
  struct stat st {};
  ASSERT_EQ(::stat(conf().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_NE(dir.read("config/pmwarden/pmwarden.conf").find("\nWindowsDirectory=/home/ann/win 3.1/WINDOWS\n"),
            std::string::npos);

  test::SetHostMode(conf(), 0644);
  ASSERT_TRUE(RememberWindowsDirectory(env, fs, "/srv/dos/c/WINDOWS", &err)) << err;
  EXPECT_EQ(remembered(), "/srv/dos/c/WINDOWS");
  EXPECT_EQ(test::HostMode(conf()), 0600u);
  // Replaced whole: no temporary file is left beside it.
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.file("config/pmwarden"))) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(UserConfigTest, WhatCannotBeKeptIsRefusedAndNothingIsWritten) {
  std::string err;
  EXPECT_FALSE(RememberWindowsDirectory(env, fs, "/a\nWindowsDirectory=/etc", &err));
  EXPECT_EQ(err, "its name holds a line break, which the configuration file cannot keep");
  EXPECT_FALSE(dir.exists("config"));

  FakeEnvironment homeless;
  EXPECT_FALSE(RememberWindowsDirectory(homeless, fs, "/x", &err));
  EXPECT_EQ(err, "neither XDG_CONFIG_HOME nor HOME names a folder to keep it in");
}

// Another account's file says nothing of this account's choice; and run
// as root, PMWarden neither writes into a user's folder nor reads from
// one (the account made for the test needs root: without it this fails).
TEST_F(UserConfigTest, AnotherAccountsFileOrFolderIsNotUsed) {
  test::TestAccount account;
  ASSERT_TRUE(account.made()) << account.error();
  std::string err;
  ASSERT_TRUE(RememberWindowsDirectory(env, fs, "/srv/dos/c/WINDOWS", &err)) << err;
  ASSERT_EQ(::chown(conf().c_str(), account.uid(), account.gid()), 0);
  std::string out = "unset";
  EXPECT_FALSE(ReadRememberedWindowsDirectory(env, fs, &out, &err));
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("not this account's own file"), std::string::npos) << err;

  // A user's home, as sudo may leave HOME: root keeps nothing there.
  TempDir home;
  test::SetHostMode(home.path(), 0755);
  account.own(home.path());
  FakeEnvironment users;
  users.variables["HOME"] = home.path();
  EXPECT_FALSE(RememberWindowsDirectory(users, fs, "/srv/dos/c/WINDOWS", &err));
  EXPECT_NE(err.find("is not root's alone"), std::string::npos) << err;
  EXPECT_FALSE(home.exists(".config"));
}

}  // namespace
}  // namespace pmw
