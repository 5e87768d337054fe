// The helper's own pieces: each account's turn and the wait after a wrong
// password (on a fake clock), the folders it trusts, and its input line.
#include "access/password_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <vector>

#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

// A clock that moves only when told to, or when slept on; each sleep is
// kept.
struct FakeClock {
  // Milliseconds. A wait of 2000 begun here ends at 1002000, the number looked for in the
  // account's file below.
  int64_t now = 1'000'000;
  std::vector<int64_t> slept;
  GuardClock clock() {
    // Both functions keep this object's address, so the FakeClock must stay in place for as long
    // as a turn may still use its clock.
    return GuardClock{[this] { return now; }, [this](int64_t ms) {
                        slept.push_back(ms);
                        // Sleeping moves the clock on by the same amount, so a wait costs no real
                        // time and later readings find it over.
                        now += ms;
                      }};
  }
};

class PasswordTurnTest : public ::testing::Test {
 protected:
  // dir is declared before folder, so it exists when mkdir runs here. The slash lets an account
  // number be appended directly: folder + "1000" is the file of account 1000.
  PasswordTurnTest() : folder(dir.mkdir("guard") + "/") {}
  // Used as take()->..., the turn is a temporary that ends with its statement, so it does not hold
  // up the next take() of the same account.
  std::unique_ptr<PasswordTurn> take(uint32_t account = 1000) {
    std::string why;
    auto turn = PasswordTurn::Take(folder, account, fake.clock(), &why);
    EXPECT_TRUE(turn) << why;
    return turn;
  }
  TempDir dir;
  std::string folder;
  FakeClock fake;
};

TEST_F(PasswordTurnTest, WrongPasswordIsWaitedOutAndTheNextCheckWaitsForWhatIsLeft) {
  take()->wrongPassword();
  EXPECT_EQ(fake.slept, std::vector<int64_t>{2000});
  EXPECT_EQ(test::HostMode(folder + "1000"), 0600u);
  // The end of the wait, 1000000 + 2000, as 20 digits with leading zeros and a line end. It stays
  // in the file after the wait has been slept.
  EXPECT_EQ(test::ReadHostFile(folder + "1000"), "00000000000001002000\n");

  // A helper killed during its wait leaves the rest of it to the next.
  fake.now -= 1500;
  // The sleep had moved the clock to 1002000. Set back by 1500 it reads 1000500, so 1500 are left
  // until the stored end.
  fake.slept.clear();
  take()->rightPassword();
  EXPECT_EQ(fake.slept, std::vector<int64_t>{1500});
  EXPECT_EQ(test::ReadHostFile(folder + "1000"), "");

  // A right password leaves nothing to wait for.
  fake.slept.clear();
  take()->rightPassword();
  EXPECT_TRUE(fake.slept.empty());
}

TEST_F(PasswordTurnTest, RightPasswordsAndFreshAccountsWaitForNothing) {
  for (uint32_t account : {1000u, 1001u, 1000u}) take(account)->rightPassword();
  EXPECT_TRUE(fake.slept.empty());
}

// A check that never answered (the helper killed while it checked, or
// ended by a limit) counts as a wrong one.
TEST_F(PasswordTurnTest, CheckCutShortCountsAsAWrongPassword) {
  {
    auto turn = take();
    // The end of a wait is in the file as soon as the turn is taken, before any answer. Nothing
    // answers in this block, so the entry outlives the turn and the next check finds it.
    EXPECT_EQ(test::ReadHostFile(folder + "1000"), "00000000000001002000\n");
  }
  take()->rightPassword();
  EXPECT_EQ(fake.slept, std::vector<int64_t>{2000});
}

// What the file may hold when the check begins, and the wait it gives.
TEST_F(PasswordTurnTest, WaitIsNeverLongerThanOneWaitNorShortenedByADamagedFile) {
  // The number in the file is the time at which a wait ends, compared with a clock at 1000000. So
  // 1000500 leaves 500, while 999999 and -5 are already past. 9000000 would leave 8000000 and is
  // cut to 2000. Text that is no number, or a number without its line end, costs the full 2000; an
  // empty file costs nothing.
  struct Case {
    const char* content;
    std::vector<int64_t> slept;
  } cases[] = {
      {"", {}},
      {"1000500\n", {500}},
      {"999999\n", {}},
      {"9000000\n", {2000}},  // the clock set back: one wait at most
      {"1000500", {2000}},    // cut short before its line end
      {"garbage\n", {2000}},
      {"-5\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    test::WriteHostFile(folder + "1000", c.content);
    // A sleep in the case before has moved the clock, and the expected waits hold only from
    // 1000000.
    fake.now = 1'000'000;
    fake.slept.clear();
    take()->rightPassword();
    EXPECT_EQ(fake.slept, c.slept);
  }
}

// Account 1 gets a symbolic link, account 2 a second name of an existing file, account 3 a folder.
// Each must give no turn, and a reason.
TEST_F(PasswordTurnTest, FileThatIsNoPlainFileOfOneNameIsRefused) {
  test::WriteHostFile(dir.file("elsewhere"), "");
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), (folder + "1").c_str()), 0);
  ASSERT_EQ(::link(dir.file("elsewhere").c_str(), (folder + "2").c_str()), 0);
  dir.mkdir("guard/3");
  for (uint32_t account : {1u, 2u, 3u}) {
    SCOPED_TRACE(account);
    std::string why;
    EXPECT_FALSE(PasswordTurn::Take(folder, account, fake.clock(), &why));
    EXPECT_FALSE(why.empty());
  }
  // Taking a turn writes to the account's file; had a link been followed, the end of a wait would
  // now stand in this one.
  EXPECT_EQ(test::ReadHostFile(dir.file("elsewhere")), "");
}

TEST_F(PasswordTurnTest, SecondCheckOfAnAccountWaitsForTheFirstAndOthersDoNot) {
  auto first = take(1000);
  // The second check runs on its own thread, so it gets a clock of its own: FakeClock has no lock.
  FakeClock otherClock;
  auto second = std::async(std::launch::async, [&] {
    std::string why;
    return PasswordTurn::Take(folder, 1000, otherClock.clock(), &why) != nullptr;
  });
  // These are real milliseconds: what holds the second check up is the turn still held by first,
  // not a sleep on a fake clock.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  take(1001)->rightPassword();  // another account is not held up
  first->rightPassword();
  // Destroying the turn lets the other check go on. The right answer came first, so no wait is
  // left in the file for it.
  first.reset();
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the second check never had its turn";
  EXPECT_TRUE(second.get());
}

// A last part lib/pmwarden/ or lib64/pmwarden/ becomes var/lib/pmwarden/, and a part named exactly
// usr just before it is dropped. Hence /usr/local and /srv/myusr keep their names. A path with
// another ending gives an empty string.
TEST(GuardFolderFor, LocalStateFolderOfTheInstallation) {
  struct Case {
    const char* programDir;
    const char* guard;
  } cases[] = {
      {"/usr/lib/pmwarden/", "/var/lib/pmwarden/"},
      {"/tmp/t/root/usr/lib/pmwarden/", "/tmp/t/root/var/lib/pmwarden/"},
      {"/usr/local/lib/pmwarden/", "/usr/local/var/lib/pmwarden/"},
      {"/opt/pmw/lib64/pmwarden/", "/opt/pmw/var/lib/pmwarden/"},
      {"/srv/myusr/lib/pmwarden/", "/srv/myusr/var/lib/pmwarden/"},
      {"/home/u/build/src/", ""},
      {"/usr/lib/pmwarden-old/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GuardFolderFor(c.programDir), c.guard) << c.programDir;
}

// Ownership matters here: only root can give a folder to root or to
// another account.
class TrustedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give folders to root and to others";
    // The folders above the one asked about count too, so the temporary folder itself must not be
    // writable by others.
    test::SetHostMode(dir.path(), 0755);
  }
  TempDir dir;
};

TEST_F(TrustedFolderTest, OnlyFoldersThatRootAloneCanChangeAreTrusted) {
  // The sticky folder passes although everyone may write to it: with that bit, others cannot
  // rename or remove what root owns there.
  struct Case {
    const char* name;
    unsigned mode;
    uid_t owner;
    const char* refusal;  // "" when trusted
  } cases[] = {
      {"plain", 0755, 0, ""},
      {"closed", 0700, 0, ""},
      {"sticky", 01777, 0, ""},
      {"groupwritable", 0775, 0, "may be written by others than root"},
      {"open", 0777, 0, "may be written by others than root"},
      {"users", 0755, 4242, "is not root's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.mkdir(c.name);
    // The question is asked about this inner folder while the owner and mode are changed on its
    // parent, so a refusal shows that the parents are examined. The reason names the parent.
    const std::string below = dir.mkdir(std::string(c.name) + "/lib");
    ASSERT_EQ(::chown(folder.c_str(), c.owner, 0), 0);
    test::SetHostMode(folder, c.mode);
    std::string why;
    const bool trusted = FolderOnlyRootCanChange(below + "/", &why);
    if (*c.refusal == 0) {
      EXPECT_TRUE(trusted) << why;
    } else {
      EXPECT_FALSE(trusted);
      EXPECT_EQ(why, folder + " " + c.refusal);
    }
  }
}

TEST_F(TrustedFolderTest, LinksMissingFoldersAndRelativePathsAreNotTrusted) {
  const std::string real = dir.mkdir("real");
  ASSERT_EQ(::symlink(real.c_str(), dir.file("link").c_str()), 0);
  std::string why;
  // The link is judged itself, not its target: the same folder passes at the end of this test
  // under its real name.
  EXPECT_FALSE(FolderOnlyRootCanChange(dir.file("link") + "/", &why));
  EXPECT_EQ(why, dir.file("link") + " is not a folder");
  EXPECT_FALSE(FolderOnlyRootCanChange(dir.file("missing") + "/", &why));
  EXPECT_EQ(why, "cannot examine " + dir.file("missing") + ": No such file or directory");
  EXPECT_FALSE(FolderOnlyRootCanChange("usr/lib/", &why));
  EXPECT_EQ(why, "\"usr/lib/\" is not an absolute path");
  EXPECT_TRUE(FolderOnlyRootCanChange(real, &why)) << why;
}

TEST_F(TrustedFolderTest, GuardFolderIsClosedToOthersButOpenToTheGroup) {
  struct Case {
    unsigned mode;
    // Any permission for others refuses the folder, even search alone (0771). Write access for the
    // group and the set-group-ID bit are accepted.
    bool safe;
  } cases[] = {{0770, true}, {0700, true}, {02770, true}, {0771, false}, {0774, false}, {0777, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // to_string writes the mode in decimal, so 0770 gives the folder guard504; each case has its
    // own.
    const std::string guard = dir.mkdir("guard" + std::to_string(c.mode));
    test::SetHostMode(guard, c.mode);
    std::string why;
    EXPECT_EQ(GuardFolderIsSafe(guard + "/", &why), c.safe) << why;
  }
  const std::string users = dir.mkdir("users");
  test::SetHostMode(users, 0770);
  // Mode 0770 passed above, so only the owner can be the cause of this refusal.
  ASSERT_EQ(::chown(users.c_str(), 4242, 0), 0);
  std::string why;
  EXPECT_FALSE(GuardFolderIsSafe(users + "/", &why));
  EXPECT_EQ(why, users + " is not a folder of root's that others may neither read nor write");
}

// The input line, from a pipe as the programs send it.
TEST(ReadCheckedPassword, OneLineOfAtMost64Bytes) {
  // Of 66 letters and a line end, 65 bytes are taken, 64 are kept and "A\n" stays in the pipe. A
  // line end, with a carriage return before it, is taken but not kept, and nothing after it is
  // read.
  struct Case {
    std::string input;
    bool fits;
    std::string password;
    std::string left;  // what stays in the pipe
  } cases[] = {
      {"SECRET\n", true, "SECRET", ""},
      {"SECRET\r\nNEXT\n", true, "SECRET", "NEXT\n"},
      {"NO LINE END", true, "NO LINE END", ""},
      {"", true, "", ""},
      {"\n", true, "", ""},
      {std::string(64, 'A') + "\n", true, std::string(64, 'A'), ""},
      {std::string(66, 'A') + "\n", false, std::string(64, 'A'), "A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // The inputs are far smaller than a pipe's buffer, so the write finishes before anyone reads.
    // Closing the write end then lets input without a line end finish instead of blocking.
    ASSERT_EQ(::write(p[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    ::close(p[1]);
    std::string password;
    EXPECT_EQ(ReadCheckedPassword(p[0], &password), c.fits);
    EXPECT_EQ(password, c.password);
    std::string left(256, '\0');
    ssize_t n = ::read(p[0], left.data(), left.size());
    left.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(left, c.left);
    ::close(p[0]);
  }
}

}  // namespace
}  // namespace pmw
