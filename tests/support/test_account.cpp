/*
 * Creates a system account through useradd, looks up its ids and deletes it through userdel on
 * destruction. Construction does not throw for a failed step: it leaves a reason in error_ and
 * made_ false, so callers check made() before using the ids.
 */
#include "support/test_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace pmw::test {

// The process id keeps the names of test processes running side by side apart.
TestAccount::TestAccount() : name_("pmwt" + std::to_string(::getpid())) {
  if (::geteuid() != 0) {
    error_ = "only root can make a test account (CI runs as root)";
    return;
  }
  std::string command = "useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin " +
                        name_ + " >/dev/null 2>&1";
  // Another test making its account at the same moment holds the
  // account files' lock for a short while.
  bool added = false;
  // Up to 20 tries with 0.1 s between them, so about 1.9 s of waiting before giving up.
  for (int attempt = 0; attempt < 20 && !added; ++attempt) {
    if (attempt > 0) ::usleep(100000);
    added = std::system(command.c_str()) == 0;
  }
  if (!added) {
    error_ = "useradd could not make the account " + name_;
    return;
  }
  struct passwd* entry = ::getpwnam(name_.c_str());
  if (!entry) {
    error_ = "the account " + name_ + " was made but cannot be found";
    return;
  }
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
  made_ = true;
}

TestAccount::~TestAccount() {
  if (made_) [[maybe_unused]] int rc = std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
}

void TestAccount::own(const std::string& path) const {
  namespace fs = std::filesystem;
  // lchown changes a symbolic link itself, not its target; symlink_status likewise keeps a link to
  // a folder from being walked.
  [[maybe_unused]] int rc = ::lchown(path.c_str(), uid_, gid_);
  if (fs::is_directory(fs::symlink_status(path)))
    for (const auto& entry : fs::recursive_directory_iterator(path))
      rc = ::lchown(entry.path().c_str(), uid_, gid_);
}

}  // namespace pmw::test
