#include "platform/reading_rights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

bool ReadingRights::Guarding() { return ::getuid() == 0; }

bool ReadingRights::folderWalk(const std::string& folder, PathOwnership* out, std::string* err) {
  const std::string here = folder.starts_with("/") ? std::string() : currentFolder();
  const std::string key = here.empty() ? folder : JoinPath(here, folder);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (auto kept = folders_.find(key); kept != folders_.end()) {
      *out = kept->second;
      return true;
    }
  }
  if (!ReadPathOwnership(folder, here, out, err)) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  folders_.emplace(key, *out);
  return true;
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

bool ReadingRights::accountFor(const std::string& path, bool folder,
                               std::optional<AccountIds>* account, std::string* err) {
  account->reset();
  PathOwnership walk;
  if (folder) {
    if (!folderWalk(path, &walk, err)) return false;
  } else {
    // A name that is missing fails as its open would. One that is no
    // regular file is refused by the open before anything is read, so it
    // needs no walk.
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return fail(err, path, errno);
    if (!S_ISREG(target.st_mode)) return true;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The usual case: a file itself (no link) in a folder already walked.
    struct stat entry {};
    if (name != "." && name != ".." && !name.empty() && folderWalk(dir, &walk, nullptr) &&
        ::lstat(JoinPath(walk.directory, name).c_str(), &entry) == 0 && S_ISREG(entry.st_mode)) {
      walk.steps.push_back({walk.directory, walk.owner, walk.group, walk.mode,
                            static_cast<uint32_t>(entry.st_uid), walk.listLetsOthersWrite});
      walk.file = JoinPath(walk.directory, name);
    } else {
      const std::string here = path.starts_with("/") ? std::string() : currentFolder();
      if (!ReadFileOwnership(path, here, &walk, err)) return false;
    }
  }
  // The last step, from the file's folder to the file, already weighs
  // who may change that folder (the owner of the entry, where the sticky
  // bit keeps others from replacing it): the folder is not weighed again
  // as though it were the directory worked in.
  if (!folder) {
    walk.mode &= ~0022u;
    walk.listLetsOthersWrite = false;
  }
  ActingDecision decision = DecideActingUser(walk);
  // Where several can change it, the account that the administrator
  // named is the choice among them; its rights reach nothing root's own.
  if (decision.refused && ActingByName()) return true;
  if (decision.refused) {
    if (err)
      *err = "refusing to read \"" + path + "\" as root" +
             (folder ? "" : " (in " + walk.directory + ")") + ": " + decision.reason;
    return false;
  }
  if (decision.uid == 0 || decision.uid == static_cast<uint32_t>(::geteuid())) return true;
  *account = accountOf(decision.uid, walk.group);
  return true;
}

}  // namespace pmw
