#include "platform/reading_rights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host_paths.h"

namespace pmw {

namespace {

bool fail(std::string* err, const std::string& path, int code) {
  if (err) *err = "Cannot open \"" + path + "\": " + std::strerror(code);
  return false;
}

// The folder the walks start from, for relative paths; "" when it cannot
// be named (the walk then refuses a relative path).
std::string currentFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// A walk to a file: its last step, from the file's folder to the file,
// already weighs who may change that folder (and the file's owner, where
// the sticky bit keeps others from replacing it), so the folder is not
// weighed again as though it were the directory worked in.
ActingDecision decideForFile(PathOwnership& walk) {
  walk.mode &= ~0022u;
  walk.listLetsOthersWrite = false;
  return DecideActingUser(walk);
}

}  // namespace

bool ReadingRights::Guarding() {
  // The real user never changes: only the effective one is taken and given back.
  static const bool root = ::getuid() == 0;
  return root;
}

const ReadingRights::Folder* ReadingRights::folder(const std::string& path, std::string* err) {
  const std::string here = path.starts_with("/") ? std::string() : currentFolder();
  const std::string key = here.empty() ? path : JoinPath(here, path);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (auto kept = folders_.find(key); kept != folders_.end()) return &kept->second;
  }
  Folder made;
  if (!ReadPathOwnership(path, here, &made.walk, err)) return nullptr;
  PathOwnership toFile = made.walk;
  toFile.steps.push_back({made.walk.directory, made.walk.owner, made.walk.group, made.walk.mode,
                          made.walk.owner, made.walk.listLetsOthersWrite});
  made.forFiles = decideForFile(toFile);
  made.entryOwnerCounts = (made.walk.mode & 01000) && (made.walk.mode & 0022);
  std::lock_guard<std::mutex> hold(mutex_);
  // Entries are never removed, so what is handed out stays in place.
  return &folders_.emplace(key, std::move(made)).first->second;
}

std::optional<AccountIds> ReadingRights::accountOf(uint32_t uid, uint32_t folderGroup) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (auto kept = accounts_.find(uid); kept != accounts_.end()) return kept->second;
  }
  AccountIds account;
  // Files of an account that is gone: its id, and the folder's group, as
  // the Windows directory of one is worked on.
  if (!LookUpAccount(std::to_string(uid), &account, nullptr))
    account = AccountIds{uid, folderGroup, {folderGroup}, "uid " + std::to_string(uid)};
  std::lock_guard<std::mutex> hold(mutex_);
  return accounts_.emplace(uid, account).first->second;
}

bool ReadingRights::settle(const std::string& path, bool isFolder, const ActingDecision& decision,
                           const PathOwnership& walk, std::optional<AccountIds>* account,
                           std::string* err) {
  // Where several can change it, the account that the administrator
  // named is the choice among them; its rights reach nothing root's own.
  if (decision.refused && ActingByName()) return true;
  if (decision.refused) {
    if (err)
      *err = "refusing to read \"" + path + "\" as root" +
             (isFolder ? "" : " (in " + walk.directory + ")") + ": " + decision.reason;
    return false;
  }
  if (decision.uid == 0 || decision.uid == static_cast<uint32_t>(::geteuid())) return true;
  *account = accountOf(decision.uid, walk.group);
  return true;
}

namespace {

// A file's folder and its name in it; the name is empty where the path
// ends in one that moves through folders.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  return {std::move(dir), std::move(name)};
}

}  // namespace

ReadingRights::InFolder ReadingRights::accountInFolder(const std::string& path,
                                                       std::optional<AccountIds>* account,
                                                       std::string* err) {
  account->reset();
  const auto [dir, name] = folderAndName(path);
  const Folder* f = name.empty() ? nullptr : folder(dir, nullptr);
  if (!f || f->entryOwnerCounts) return InFolder::Unsettled;
  return settle(path, false, f->forFiles, f->walk, account, err) ? InFolder::Settled : InFolder::Refused;
}

bool ReadingRights::accountFor(const std::string& path, bool isFolder,
                               std::optional<AccountIds>* account, std::string* err) {
  account->reset();
  if (isFolder) {
    const Folder* f = folder(path, err);
    return f && settle(path, true, DecideActingUser(f->walk), f->walk, account, err);
  }
  const auto [dir, name] = folderAndName(path);
  // The usual case: a file itself (no link) in a folder already walked.
  struct stat entry {};
  const Folder* f = name.empty() ? nullptr : folder(dir, nullptr);
  if (f && ::lstat(JoinPath(f->walk.directory, name).c_str(), &entry) == 0 && S_ISREG(entry.st_mode)) {
    if (!f->entryOwnerCounts || entry.st_uid == f->walk.owner)
      return settle(path, false, f->forFiles, f->walk, account, err);
    PathOwnership walk = f->walk;
    walk.steps.push_back({walk.directory, walk.owner, walk.group, walk.mode,
                          static_cast<uint32_t>(entry.st_uid), walk.listLetsOthersWrite});
    return settle(path, false, decideForFile(walk), walk, account, err);
  }
  // A name that is missing fails as its open would. One that is no
  // regular file is refused by the open before anything is read, so it
  // needs no walk. Anything else (a link) is walked whole.
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return fail(err, path, errno);
  if (!S_ISREG(target.st_mode)) return true;
  PathOwnership walk;
  const std::string here = path.starts_with("/") ? std::string() : currentFolder();
  if (!ReadFileOwnership(path, here, &walk, err)) return false;
  return settle(path, false, decideForFile(walk), walk, account, err);
}

}  // namespace pmw
