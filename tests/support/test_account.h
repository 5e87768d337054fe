// An ordinary account made for one test (useradd) and removed after it,
// for tests of what root does on a folder that a user owns. Making it
// needs root: a test that needs one fails when it cannot be made.
#pragma once

#include <sys/types.h>

#include <string>

namespace pmw::test {

class TestAccount {
 public:
  TestAccount();
  ~TestAccount();
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;

  // False with the reason in error() when the account could not be made.
  bool made() const { return made_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Gives the account a file or folder and everything in it (chown -R).
  void own(const std::string& path) const;

 private:
  std::string name_, error_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};

}  // namespace pmw::test
