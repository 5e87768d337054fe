// Whose rights root works with on a Windows directory. A folder that an
// ordinary user owns is that user's to arrange: a link planted in it
// could make root read or write any file through it. So when PMWarden
// runs as root on a Windows directory that another user controls, it does
// all its work there with that user's ids and groups, and takes root back
// only for its own settings record and for the launcher's program, which
// its caller asked it to start; the programs that serve the folder (the
// uninstall program, the restart command) run as its owner alone. A
// folder that anyone else may write is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pmw {

// One folder passed through on the way to the Windows directory, and the
// owner of the entry taken there (a folder, or a link that was followed).
struct PathStep {
  std::string folder;
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
  uint32_t entryOwner = 0;
  // An access list lets a named user or group (other than root's) write it.
  bool listLetsOthersWrite = false;
};

// The path of a Windows directory as the host has it, links followed.
struct PathOwnership {
  std::vector<PathStep> steps;  // from "/" down
  std::string directory;        // the Windows directory itself (a file's folder)
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
  bool listLetsOthersWrite = false;
  std::string file;  // the file walked to, links followed, when it is one
};

// Walks `path` (relative ones from `currentDirectory`, which must then be
// absolute) component by component, following links. False with the
// reason when a part of it cannot be examined.
bool ReadPathOwnership(const std::string& path, const std::string& currentDirectory,
                       PathOwnership* out, std::string* err);

struct ActingDecision {
  bool refused = false;
  std::string reason;  // why, and how to mend it, when refused ("it may be ...")
  uint32_t uid = 0;    // whose rights to take; 0 keeps root's
};

// The decision, free of the host: the only users besides root who can
// change what the path names are the owners of its folders (and, in a
// folder with the sticky bit, of the entries taken there). None: root
// stays root. One: that user's rights. Two or more, or a folder that
// others than its owner may write: refused.
ActingDecision DecideActingUser(const PathOwnership& path);

// ReadPathOwnership for a path whose last name is a file (or a link to
// one): the steps lead to the file, and its folder stands for the
// directory, since whoever may change what a folder holds chooses the file
// a name in it stands for; the file's own owner only its bytes.
bool ReadFileOwnership(const std::string& path, const std::string& currentDirectory,
                       PathOwnership* out, std::string* err);

// A user's ids as the process takes them.
struct AccountIds {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::vector<uint32_t> groups;
  std::string name;
};

// The account named by a user name or a number; false when there is none.
bool LookUpAccount(const std::string& nameOrNumber, AccountIds* out, std::string* err);

// Once, at start-up, before the Windows directory is read. Running as
// root, takes the rights of whoever controls `windowsDir` (or of
// `namedUser` when given: the administrator's choice among the accounts
// allowed there, which are all but root when anyone else can change the
// path; root is refused then, however it is named) as the
// process's effective ids and groups, and sets *checkedDir to the folder
// that was checked, as an absolute path without links, ending in "/": the
// caller works on that path from then on, so that no part of the path it
// uses can be changed by anyone but root and that user. Not running as
// root, nothing changes and *checkedDir is `windowsDir` (a `namedUser`
// other than oneself is refused). False with the reason when the
// directory is refused or the rights cannot be taken, and in *kind what
// the caller can advise.
enum class ActingRefusal {
  NoFolder,            // the path cannot be looked at: another one is to be given
  SeveralCanChange,    // more than one account can change the path: one is to be named
  RootNamedOnUserPath, // root was named where another account controls the path
  Other,               // an unknown account, rights that cannot be taken
};
bool ActAsOwnerOf(const std::string& windowsDir, const std::string& namedUser,
                  const std::string& currentDirectory, std::string* checkedDir, std::string* err,
                  ActingRefusal* kind = nullptr);

// The account whose rights the process has taken; nothing while it works
// as itself.
std::optional<AccountIds> ActingAccount();
// Whether that account was named by whoever started the process (--user,
// $PMWARDEN_USER) rather than found as the one who controls the folder.
bool ActingByName();

// Root's rights back for one scope: the program's own settings record, the
// launcher's program. The owner's rights return at its end.
class RootRights {
 public:
  RootRights();
  ~RootRights();
  RootRights(const RootRights&) = delete;
  RootRights& operator=(const RootRights&) = delete;
};

// The rights of `account` on the calling thread alone, while one file of
// a path that only that user can change is opened: threads reading other
// files keep theirs. The thread's own rights come back at the end. Needs a
// process whose real or saved user is root; ok() is false, with nothing
// changed, when the rights cannot be taken.
class ThreadRights {
 public:
  explicit ThreadRights(const AccountIds& account);
  ~ThreadRights();
  ThreadRights(const ThreadRights&) = delete;
  ThreadRights& operator=(const ThreadRights&) = delete;
  bool ok() const { return switched_; }

 private:
  bool switched_ = false;
  uint32_t uid_ = 0, gid_ = 0;
  std::vector<uint32_t> groups_;
};

// In a child between fork and exec: gives up root for good (real,
// effective and saved ids, and groups) when the process acts as another
// user; nothing otherwise. Only system calls, safe after fork. False when
// an id could not be set (the child must then not run anything).
bool DropToActingUserForGood();

// The acting account as the account database has it: what a program
// started for it is told about it (its name, home folder and login
// shell). Nothing while the process works as itself, or when the account
// has no entry (files that outlived their account).
struct AccountEntry {
  std::string name;
  std::string home;
  std::string shell;
};
std::optional<AccountEntry> ActingAccountEntry();

}  // namespace pmw
