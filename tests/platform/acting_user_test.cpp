#include "platform/acting_user.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace pmw {
namespace {

constexpr uint32_t kAnna = 61001, kBob = 61002, kStaff = 61050;

PathStep step(const char* folder, uint32_t owner, uint32_t mode, uint32_t entryOwner,
              uint32_t group = 0) {
  return PathStep{folder, owner, group, mode, entryOwner};
}

// Whose rights root takes on a Windows directory, from who can change
// each folder on its way.
TEST(DecideActingUser, TheOnlyUserBesidesRootWhoControlsThePathElseRefused) {
  struct Case {
    const char* name;
    std::vector<PathStep> steps;
    uint32_t owner, group, mode;
    bool refused;
    uint32_t uid;          // when not refused
    const char* because;   // part of the reason, when refused
  } cases[] = {
      {"root's own folders", {step("/", 0, 0755, 0), step("/srv", 0, 0755, 0)}, 0, 0, 0755, false, 0, ""},
      {"a user's folder in a home",
       {step("/", 0, 0755, 0), step("/home", 0, 0755, kAnna), step("/home/anna", kAnna, 0750, kAnna)},
       kAnna, kAnna, 0755, false, kAnna, ""},
      {"a root folder inside a user's home: the user's rights",
       {step("/", 0, 0755, 0), step("/home", 0, 0755, kAnna), step("/home/anna", kAnna, 0755, 0)},
       0, 0, 0755, false, kAnna, ""},
      {"a user's folder in a sticky /tmp",
       {step("/", 0, 0755, 0), step("/tmp", 0, 01777, kAnna)}, kAnna, kAnna, 0700, false, kAnna, ""},
      {"group root may write", {step("/", 0, 0755, 0)}, 0, 0, 0775, false, 0, ""},
      {"world-writable Windows directory", {step("/", 0, 0755, kAnna)}, kAnna, kAnna, 0777, true, 0,
       "may be written by others than its owner (mode 0777)"},
      {"group-writable Windows directory", {step("/", 0, 0755, kAnna)}, kAnna, kStaff, 0775, true, 0,
       "chmod go-w"},
      {"sticky and world-writable Windows directory", {step("/", 0, 0755, 0)}, 0, 0, 01777, true, 0,
       "(mode 1777)"},
      {"a world-writable folder on the way, without the sticky bit",
       {step("/", 0, 0755, 0), step("/srv", 0, 0777, kAnna)}, kAnna, kAnna, 0755, true, 0,
       "/srv, a folder on the way to it"},
      {"another user's folder inside a user's home",
       {step("/", 0, 0755, 0), step("/home", 0, 0755, kAnna), step("/home/anna", kAnna, 0755, kBob)},
       kBob, kBob, 0755, true, 0, "more than one user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathOwnership path{c.steps, "/x/WINDOWS", c.owner, c.group, c.mode};
    ActingDecision d = DecideActingUser(path);
    EXPECT_EQ(d.refused, c.refused) << d.reason;
    if (c.refused)
      EXPECT_NE(d.reason.find(c.because), std::string::npos) << d.reason;
    else
      EXPECT_EQ(d.uid, c.uid);
  }
}

// The walk follows links to where they lead, noting each folder passed
// through, and ends in the real folder.
TEST(ReadPathOwnership, FollowsLinksAndNotesEveryFolderOnTheWay) {
  test::TempDir dir;
  dir.mkdir("real/WINDOWS");
  std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
  PathOwnership path;
  std::string err;
  ASSERT_TRUE(ReadPathOwnership("link/./WINDOWS/../WINDOWS/", dir.path(), &path, &err)) << err;
  EXPECT_EQ(path.directory, std::filesystem::canonical(dir.file("real/WINDOWS")).string());
  bool passedTheLinksFolder = false;
  for (const PathStep& s : path.steps)
    passedTheLinksFolder = passedTheLinksFolder || s.folder == std::filesystem::canonical(dir.path());
  EXPECT_TRUE(passedTheLinksFolder);
  EXPECT_EQ(path.owner, static_cast<uint32_t>(::geteuid()));

  EXPECT_FALSE(ReadPathOwnership(dir.file("missing/WINDOWS"), "/", &path, &err));
  EXPECT_NE(err.find("missing"), std::string::npos) << err;
}

TEST(ActAsOwnerOf, RootStaysRootOnItsOwnFoldersAndAnUnknownUserIsRefused) {
  test::TempDir dir;
  std::string err;
  ASSERT_TRUE(ActAsOwnerOf(dir.path(), "", "/", &err)) << err;
  EXPECT_FALSE(ActingAccount());
  EXPECT_FALSE(ActAsOwnerOf(dir.path(), "no-such-user-pmw", "/", &err));
  EXPECT_NE(err.find("there is no user \"no-such-user-pmw\""), std::string::npos) << err;
  EXPECT_FALSE(ActingAccount());
}

}  // namespace
}  // namespace pmw
