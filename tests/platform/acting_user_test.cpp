/*
 * Tests two stages and the call offered over them: a walk of the real file system that records who
 * owns and may write each folder, and a decision that turns such a record into a user id or a
 * refusal. The decision gets hand-made records, so it needs neither root nor real accounts. The
 * walk gets temporary folders, and the access list test passes its result on to the decision. The
 * last test checks that neither a root-owned result nor a refusal leaves an acting account behind.
 */
#include "platform/acting_user.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>

#include "support/temp_dir.h"

namespace pmw {
namespace {

constexpr uint32_t kAnna = 61001, kBob = 61002, kStaff = 61050;

// The group comes last here so that it can default to root, though PathStep holds it third.
// entryOwner is the owner of the next item down: "/home" carries kAnna because "/home/anna" is
// hers, and the last step carries the Windows directory's owner.
PathStep step(const char* folder, uint32_t owner, uint32_t mode, uint32_t entryOwner,
              uint32_t group = 0) {
  return PathStep{folder, owner, group, mode, entryOwner};
}

// Whose rights root takes on a Windows directory, from who can change
// each folder on its way.
TEST(DecideActingUser, TheOnlyUserBesidesRootWhoControlsThePathElseRefused) {
  // Ownership of the directory alone does not settle a case: a root-owned one inside /home/anna
  // gives 61001, since Anna can rename or replace it from the folder above. The sticky bit makes a
  // 01777 folder acceptable on the way, as others cannot swap Anna's entry there, but not as the
  // Windows directory itself, where they could still add files.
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
      {"an access list that lets another user write the Windows directory",
       {step("/", 0, 0755, 0)}, 0, 0, 0775, true, 0, "its access list lets others"},
      {"another user's folder inside a user's home",
       {step("/", 0, 0755, 0), step("/home", 0, 0755, kAnna), step("/home/anna", kAnna, 0755, kBob)},
       kBob, kBob, 0755, true, 0, "more than one user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The access list flag is taken from the row's name, so renaming that row changes its input.
    // Without the flag, its mode 0775 with group root equals the accepted "group root may write"
    // row.
    PathOwnership path{c.steps, "/x/WINDOWS", c.owner, c.group, c.mode,
                       std::string(c.name).find("access list") != std::string::npos};
    ActingDecision d = DecideActingUser(path);
    EXPECT_EQ(d.refused, c.refused) << d.reason;
    // Refused rows hold uid 0, which is also root's id, so the uid is compared only when the
    // decision accepts.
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
  // One path covers a link, ".", "..", a repeated folder and a trailing slash, all relative to the
  // second argument.
  ASSERT_TRUE(ReadPathOwnership("link/./WINDOWS/../WINDOWS/", dir.path(), &path, &err)) << err;
  // Both sides are resolved, because the temporary folder may itself be reached through a link.
  EXPECT_EQ(path.directory, std::filesystem::canonical(dir.file("real/WINDOWS")).string());
  bool passedTheLinksFolder = false;
  for (const PathStep& s : path.steps)
    passedTheLinksFolder = passedTheLinksFolder || s.folder == std::filesystem::canonical(dir.path());
  EXPECT_TRUE(passedTheLinksFolder);
  EXPECT_EQ(path.owner, static_cast<uint32_t>(::geteuid()));

  EXPECT_FALSE(ReadPathOwnership(dir.file("missing/WINDOWS"), "/", &path, &err));
  EXPECT_NE(err.find("missing"), std::string::npos) << err;
}

// A relative path is only checked against a current folder that can be
// named: from a deleted one, ".." would be checked as "/" and used as the
// folder above the deleted one.
TEST(ReadPathOwnership, ARelativePathFromAFolderWithoutANameIsRefused) {
  PathOwnership path;
  std::string err;
  // The base "." has no absolute name, which stands for the deleted folder without having to
  // delete one.
  EXPECT_FALSE(ReadPathOwnership("..", ".", &path, &err));
  EXPECT_NE(err.find("the current folder cannot be named"), std::string::npos) << err;
  // An absolute path does not need the base, so the same "." does no harm.
  EXPECT_TRUE(ReadPathOwnership("/", ".", &path, &err)) << err;
}

// A named user's entry with write access in the folder's access list is
// found (system.posix_acl_access: version 2, then tag, permissions, id).
TEST(ReadPathOwnership, AnAccessListThatLetsAUserWriteIsSeen) {
  test::TempDir dir;
  std::string folder = dir.mkdir("WINDOWS");
  // Builds one 8-byte entry, low byte first whatever the host's byte order: id 61001 is 0xEE49 and
  // becomes 49 EE 00 00.
  auto entry = [](uint16_t tag, uint16_t permissions, uint32_t id) {
    std::string e(8, '\0');
    e[0] = static_cast<char>(tag), e[1] = static_cast<char>(tag >> 8);
    e[2] = static_cast<char>(permissions), e[3] = static_cast<char>(permissions >> 8);
    for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<char>(id >> (8 * i));
    return e;
  };
  // The length 4 keeps the zero bytes that would otherwise end the string. The entries are owner,
  // named user, owning group, mask and others, in the rising tag order the kernel expects; ~0u
  // fills the id where none applies. The mask must be 7, as it caps the named user's rights: with
  // 5, Anna could not write.
  std::string list = std::string("\x02\0\0\0", 4) + entry(0x01, 7, ~0u) + entry(0x02, 7, kAnna) +
                     entry(0x04, 5, ~0u) + entry(0x10, 7, ~0u) + entry(0x20, 5, ~0u);
  if (::setxattr(folder.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);
  PathOwnership path;
  std::string err;
  ASSERT_TRUE(ReadPathOwnership(folder, "/", &path, &err)) << err;
  EXPECT_TRUE(path.listLetsOthersWrite);
  EXPECT_TRUE(DecideActingUser(path).refused);
}

TEST(ActAsOwnerOf, RootStaysRootOnItsOwnFoldersAndAnUnknownUserIsRefused) {
  test::TempDir dir;
  std::string err, checked;
  ASSERT_TRUE(ActAsOwnerOf(dir.path(), "", "/", &checked, &err)) << err;
  EXPECT_FALSE(ActingAccount());
  EXPECT_EQ(checked, std::filesystem::canonical(dir.path()).string() + "/");
  // A failed call must also leave no acting account, since that state outlives the call.
  EXPECT_FALSE(ActAsOwnerOf(dir.path(), "no-such-user-pmw", "/", &checked, &err));
  EXPECT_NE(err.find("there is no user \"no-such-user-pmw\""), std::string::npos) << err;
  EXPECT_FALSE(ActingAccount());
}

}  // namespace
}  // namespace pmw
