#include "platform/acting_user.h"

#include "platform/host_paths.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace pmw {

namespace {

std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

bool fail(std::string* err, const std::string& what, const std::string& path, int code) {
  if (err) *err = what + " \"" + path + "\": " + std::strerror(code);
  return false;
}

std::string octal(uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

std::string userName(uint32_t uid) {
  struct passwd entry {}, *found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "uid " + std::to_string(uid);
}

// Writable by someone other than the owner: others, or a group other
// than root's.
bool othersMayWrite(uint32_t mode, uint32_t group) {
  return (mode & 0002) != 0 || ((mode & 0020) != 0 && group != 0);
}

// Whether the folder's access list (system.posix_acl_access: a version,
// then entries of tag, permissions and id) lets a named user or group
// other than root's write it, with the mask allowing it.
bool accessListLetsOthersWrite(const std::string& folder) {
  unsigned char list[4096];
  ssize_t size = ::getxattr(folder.c_str(), "system.posix_acl_access", list, sizeof list);
  if (size < 4) return false;
  constexpr uint16_t kNamedUser = 0x02, kNamedGroup = 0x08, kMask = 0x10, kWrite = 0x02;
  bool namedWriter = false, maskWrites = true;
  for (ssize_t at = 4; at + 8 <= size; at += 8) {
    uint16_t tag = static_cast<uint16_t>(list[at] | list[at + 1] << 8);
    uint16_t permissions = static_cast<uint16_t>(list[at + 2] | list[at + 3] << 8);
    uint32_t id = static_cast<uint32_t>(list[at + 4] | list[at + 5] << 8 | list[at + 6] << 16 |
                                        static_cast<uint32_t>(list[at + 7]) << 24);
    if ((tag == kNamedUser || tag == kNamedGroup) && id != 0 && (permissions & kWrite))
      namedWriter = true;
    if (tag == kMask) maskWrites = (permissions & kWrite) != 0;
  }
  return namedWriter && maskWrites;
}

}  // namespace

namespace {

// The walk of ReadPathOwnership; with `toFile`, the last name may be a
// file, whose folder then stands for the directory.
bool walkPath(const std::string& path, const std::string& currentDirectory, bool toFile,
              PathOwnership* out, std::string* err) {
  *out = PathOwnership{};
  // A relative path from a folder that cannot be named (deleted, or too
  // deep) could be checked in one place and used in another.
  if (!path.starts_with("/") && !currentDirectory.starts_with("/")) {
    if (err)
      *err = "cannot tell where \"" + path +
             "\" is: the current folder cannot be named; give the Windows directory as an "
             "absolute path";
    return false;
  }
  std::deque<std::string> pending =
      componentsOf(path.starts_with("/") ? path : currentDirectory + "/" + path);
  std::string current = "/";
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    // `current` never holds a link, so its parent is the one in its name.
    if (part == "..") {
      current = ParentFolder(current);
      continue;
    }
    struct stat folder {}, entry {};
    if (::stat(current.c_str(), &folder) != 0) return fail(err, "Cannot examine", current, errno);
    std::string next = JoinPath(current, part);
    if (::lstat(next.c_str(), &entry) != 0) return fail(err, "Cannot examine", next, errno);
    out->steps.push_back({current, static_cast<uint32_t>(folder.st_uid),
                          static_cast<uint32_t>(folder.st_gid),
                          static_cast<uint32_t>(folder.st_mode & 07777),
                          static_cast<uint32_t>(entry.st_uid), accessListLetsOthersWrite(current)});
    if (S_ISLNK(entry.st_mode)) {
      if (++links > 40) return fail(err, "Cannot examine", next, ELOOP);
      char target[4096];
      ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
      if (n < 0) return fail(err, "Cannot examine", next, errno);
      std::string to(target, static_cast<size_t>(n));
      std::deque<std::string> parts = componentsOf(to);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      if (to.starts_with("/")) current = "/";
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) {
      if (!toFile || !pending.empty()) return fail(err, "Cannot examine", next, ENOTDIR);
      out->file = next;
      break;
    }
    current = next;
  }
  if (toFile && out->file.empty()) return fail(err, "Cannot examine", current, EISDIR);
  struct stat dir {};
  if (::stat(current.c_str(), &dir) != 0) return fail(err, "Cannot examine", current, errno);
  out->directory = current;
  out->owner = static_cast<uint32_t>(dir.st_uid);
  out->group = static_cast<uint32_t>(dir.st_gid);
  out->mode = static_cast<uint32_t>(dir.st_mode & 07777);
  out->listLetsOthersWrite = accessListLetsOthersWrite(current);
  return true;
}

}  // namespace

bool ReadPathOwnership(const std::string& path, const std::string& currentDirectory,
                       PathOwnership* out, std::string* err) {
  return walkPath(path, currentDirectory, false, out, err);
}

bool ReadFileOwnership(const std::string& path, const std::string& currentDirectory,
                       PathOwnership* out, std::string* err) {
  return walkPath(path, currentDirectory, true, out, err);
}

ActingDecision DecideActingUser(const PathOwnership& path) {
  ActingDecision decision;
  auto refuse = [&](const std::string& reason) {
    decision.refused = true;
    decision.reason = reason;
    return decision;
  };
  // Each user who could change what the path names, with the first
  // folder through which they could.
  std::map<uint32_t, std::string> controllers;
  for (const PathStep& step : path.steps) {
    controllers.emplace(step.owner, step.folder);
    if (!othersMayWrite(step.mode, step.group) && !step.listLetsOthersWrite) continue;
    // In a folder with the sticky bit only an entry's owner may replace it.
    if ((step.mode & 01000) && !step.listLetsOthersWrite) {
      controllers.emplace(step.entryOwner, step.folder);
      continue;
    }
    return refuse(step.folder + ", a folder on the way to it, may be written by others than its "
                  "owner (mode " + octal(step.mode) + (step.listLetsOthersWrite ? ", or its access list" : "") +
                  "): anyone who can write there could swap what follows for a link to other "
                  "files. Make it writable by its owner only (chmod go-w " + ShellWord(step.folder) + ")");
  }
  controllers.emplace(path.owner, path.directory);
  if (path.listLetsOthersWrite)
    return refuse("its access list lets others than its owner write it: anyone who can write "
                  "there could make root read or write other files through a link. Remove those "
                  "entries (setfacl -b " + ShellWord(path.directory) + ")");
  if (othersMayWrite(path.mode, path.group))
    return refuse("it may be written by others than its owner (mode " + octal(path.mode) +
                  "): anyone who can write there could make root read or write other files "
                  "through a link. Make it writable by its owner only (chmod go-w " +
                  ShellWord(path.directory) + ")");
  controllers.erase(0);
  if (controllers.size() > 1) {
    std::string who;
    for (const auto& [uid, folder] : controllers)
      who += (who.empty() ? "" : ", ") + userName(uid) + " (" + folder + ")";
    return refuse("it can be changed by more than one user: " + who +
                  ". Each could make root work on the others' files. Give the folders on its "
                  "path one owner");
  }
  if (!controllers.empty()) decision.uid = controllers.begin()->first;
  return decision;
}

bool LookUpAccount(const std::string& nameOrNumber, AccountIds* out, std::string* err) {
  struct passwd entry {}, *found = nullptr;
  char buffer[4096];
  bool number = !nameOrNumber.empty() && nameOrNumber.size() <= 9 &&
                nameOrNumber.find_first_not_of("0123456789") == std::string::npos;
  if (number)
    ::getpwuid_r(static_cast<uid_t>(std::stoul(nameOrNumber)), &entry, buffer, sizeof buffer, &found);
  else
    ::getpwnam_r(nameOrNumber.c_str(), &entry, buffer, sizeof buffer, &found);
  if (!found) {
    if (err) *err = "there is no user \"" + nameOrNumber + "\"";
    return false;
  }
  out->uid = found->pw_uid;
  out->gid = found->pw_gid;
  out->name = found->pw_name;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count) + 64);
    count = static_cast<int>(groups.size());
  }
  out->groups.assign(groups.begin(), groups.begin() + count);
  return true;
}

namespace {

// The rights taken at start-up, and root's groups to take back.
std::optional<AccountIds> acting;
std::vector<gid_t> actingGroups;
std::vector<gid_t> rootGroups;
int rootDepth = 0;
bool byName = false;

[[noreturn]] void cannotSwitch(const char* what) {
  // Going on with the wrong rights is worse than stopping.
  const char text[] = "PMWarden: cannot switch user rights (";
  [[maybe_unused]] ssize_t w = ::write(2, text, sizeof text - 1);
  w = ::write(2, what, std::strlen(what));
  w = ::write(2, ")\n", 2);
  std::abort();
}

bool takeRights(const AccountIds& account, std::string* err) {
  int count = ::getgroups(0, nullptr);
  rootGroups.resize(count > 0 ? static_cast<size_t>(count) : 0);
  if (count > 0 && ::getgroups(count, rootGroups.data()) < 0) rootGroups.clear();
  actingGroups.assign(account.groups.begin(), account.groups.end());
  if (::setgroups(actingGroups.size(), actingGroups.data()) != 0 ||
      ::setegid(static_cast<gid_t>(account.gid)) != 0 ||
      ::seteuid(static_cast<uid_t>(account.uid)) != 0) {
    int code = errno;
    // Back to where it started, whatever had been set.
    [[maybe_unused]] int ignored = ::seteuid(0);
    ignored = ::setegid(0);
    ignored = ::setgroups(rootGroups.size(), rootGroups.data());
    if (err) *err = "cannot take the rights of " + account.name + ": " + std::strerror(code);
    return false;
  }
  acting = account;
  return true;
}

}  // namespace

bool ActAsOwnerOf(const std::string& windowsDir, const std::string& namedUser,
                  const std::string& currentDirectory, std::string* checkedDir, std::string* err,
                  ActingRefusal* kind) {
  ActingRefusal ignored = ActingRefusal::Other;
  if (!kind) kind = &ignored;
  *kind = ActingRefusal::Other;
  AccountIds account;
  *checkedDir = windowsDir;
  if (::geteuid() != 0) {
    if (namedUser.empty()) return true;
    if (!LookUpAccount(namedUser, &account, err)) return false;
    if (account.uid == ::geteuid()) return true;
    if (err) *err = "only root can work as another user (" + account.name + ")";
    return false;
  }
  // The path is walked whether or not a user is named: naming one chooses
  // whose rights to use, and root's are not to be chosen on a path that
  // someone else can change.
  PathOwnership path;
  if (!ReadPathOwnership(windowsDir, currentDirectory, &path, err)) {
    *kind = ActingRefusal::NoFolder;
    return false;
  }
  *checkedDir = path.directory == "/" ? "/" : path.directory + "/";
  ActingDecision decision = DecideActingUser(path);
  if (!namedUser.empty()) {
    if (!LookUpAccount(namedUser, &account, err)) return false;
    if (account.uid == 0 && (decision.refused || decision.uid != 0)) {
      *kind = ActingRefusal::RootNamedOnUserPath;
      if (err)
        *err = "refusing to work as root on " + path.directory + " although " + account.name +
               " is named: " +
               (decision.refused ? decision.reason
                                 : userName(decision.uid) +
                                       " can change what its path names (a link there could make "
                                       "root read or write other files). Leave the user out to "
                                       "work as " + userName(decision.uid));
      return false;
    }
    if (account.uid == 0) return true;
    byName = true;
    if (takeRights(account, err)) return true;
    byName = false;
    return false;
  }
  if (decision.refused) {
    *kind = ActingRefusal::SeveralCanChange;
    if (err) *err = "refusing to work as root on " + path.directory + ": " + decision.reason;
    return false;
  }
  if (decision.uid == 0) return true;
  if (!LookUpAccount(std::to_string(decision.uid), &account, nullptr)) {
    // Files of an account that is gone: its id, and the folder's group.
    account = AccountIds{decision.uid, path.group, {path.group}, userName(decision.uid)};
  }
  return takeRights(account, err);
}

std::optional<AccountIds> ActingAccount() { return acting; }

bool ActingByName() { return acting && byName; }

RootRights::RootRights() {
  if (!acting || rootDepth++ > 0) return;
  if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
      ::setgroups(rootGroups.size(), rootGroups.data()) != 0)
    cannotSwitch("root");
}

RootRights::~RootRights() {
  if (!acting || --rootDepth > 0) return;
  if (::setgroups(actingGroups.size(), actingGroups.data()) != 0 ||
      ::setegid(static_cast<gid_t>(acting->gid)) != 0 ||
      ::seteuid(static_cast<uid_t>(acting->uid)) != 0)
    cannotSwitch(acting->name.c_str());
}

namespace {

// Where the plain calls take 16-bit ids (i386, arm), the 32-bit ones.
#ifdef SYS_setresuid32
constexpr long kSetResUid = SYS_setresuid32, kSetResGid = SYS_setresgid32, kSetGroups = SYS_setgroups32;
#else
constexpr long kSetResUid = SYS_setresuid, kSetResGid = SYS_setresgid, kSetGroups = SYS_setgroups;
#endif

// The calling thread's effective ids and groups, by raw system calls:
// the library's wrappers would set them for every thread of the process.
bool setThreadIds(uint32_t uid, uint32_t gid, const std::vector<uint32_t>& groups) {
  std::vector<gid_t> list(groups.begin(), groups.end());
  return ::syscall(kSetResUid, -1L, 0L, -1L) == 0 &&
         ::syscall(kSetGroups, static_cast<long>(list.size()), list.data()) == 0 &&
         ::syscall(kSetResGid, -1L, static_cast<long>(gid), -1L) == 0 &&
         ::syscall(kSetResUid, -1L, static_cast<long>(uid), -1L) == 0;
}

}  // namespace

ThreadRights::ThreadRights(const AccountIds& account) {
  uid_ = static_cast<uint32_t>(::geteuid());
  gid_ = static_cast<uint32_t>(::getegid());
  int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
  if (count < 0 || (count > 0 && ::getgroups(count, groups.data()) < 0)) return;
  groups_.assign(groups.begin(), groups.end());
  // Without root to come back to, nothing is changed at all.
  if (::syscall(kSetResUid, -1L, 0L, -1L) != 0) return;
  if (setThreadIds(account.uid, account.gid, account.groups)) {
    switched_ = true;
    return;
  }
  // Back to where it started, whatever had been set; going on with other
  // rights than the thread had is worse than stopping.
  if (!setThreadIds(uid_, gid_, groups_)) cannotSwitch("the thread's own");
}

ThreadRights::~ThreadRights() {
  if (switched_ && !setThreadIds(uid_, gid_, groups_)) cannotSwitch("the thread's own");
}

bool DropToActingUserForGood() {
  if (!acting) return true;
  // Raw system calls: after a fork only this thread exists, and the
  // library's wrappers would try to reach the others.
  long uid = static_cast<long>(acting->uid), gid = static_cast<long>(acting->gid);
  return ::syscall(kSetResUid, -1L, 0L, -1L) == 0 &&
         ::syscall(kSetGroups, static_cast<long>(actingGroups.size()), actingGroups.data()) == 0 &&
         ::syscall(kSetResGid, gid, gid, gid) == 0 && ::syscall(kSetResUid, uid, uid, uid) == 0;
}

std::optional<AccountEntry> ActingAccountEntry() {
  if (!acting) return std::nullopt;
  struct passwd entry {}, *found = nullptr;
  std::vector<char> buffer(4096);
  int code;
  while ((code = ::getpwuid_r(static_cast<uid_t>(acting->uid), &entry, buffer.data(), buffer.size(),
                              &found)) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (code != 0 || !found) return std::nullopt;
  // An empty shell field means the Bourne shell, as login reads it.
  std::string shell = found->pw_shell && *found->pw_shell ? found->pw_shell : "/bin/sh";
  return AccountEntry{found->pw_name, found->pw_dir ? found->pw_dir : "", shell};
}

}  // namespace pmw
