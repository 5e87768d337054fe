// What pmwarden-chkpwd, the password helper, needs besides the record:
// the turn each account waits for before its password is checked, the
// wait after a wrong one, and the checks that keep a setgid program to
// folders only root can change. An account that cannot read the settings
// record asks the helper, which alone can read it (see password_helper.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pmw {

// The wait after a wrong password. Nobody types faster than this; a
// program guessing is held to one guess per wait for each account.
constexpr int64_t kWrongPasswordWaitMilliseconds = 2000;

// The longest password line the helper reads: a record holds at most 20
// characters, so a longer line is a wrong password, never read to its end.
constexpr size_t kLongestCheckedPassword = 64;

// The clock of the wait and the wait itself, apart so that tests can run
// the turns without waiting.
struct GuardClock {
  std::function<int64_t()> nowMilliseconds;        // the real-time clock
  std::function<void(int64_t)> sleepMilliseconds;  // never returns early
};
GuardClock SystemGuardClock();

// One account's turn to have a password checked: the lock of its file in
// the guard's folder, held until the object goes. The file keeps the time
// before which no check of that account may begin. Every check is written
// down as a wrong one before it is made, and cleared only once the
// password was right: a helper killed or cut short at any point (by a
// signal, by a resource limit its caller set) leaves the wait to the next
// check, so that guessing by the helper's end gains nothing, and many
// helpers started at once queue behind one another.
class PasswordTurn {
 public:
  // Waits for the account's lock (another check of it going on), then for
  // the end of the wait after its last wrong password, then writes down
  // the wait of this check. nullptr with the reason when the file cannot
  // be used: it is made 0600 by the helper, is never followed through a
  // link, must be a plain file of one name, and must take the write.
  static std::unique_ptr<PasswordTurn> Take(const std::string& guardFolder, uint32_t account,
                                            const GuardClock& clock, std::string* why);
  ~PasswordTurn();
  PasswordTurn(const PasswordTurn&) = delete;
  PasswordTurn& operator=(const PasswordTurn&) = delete;

  // The password was right: the next check need not wait.
  void rightPassword();
  // The password was wrong: the wait is written down again from now, then
  // waited out with the lock held. Only then may the caller answer.
  void wrongPassword();

 private:
  PasswordTurn(int fd, const GuardClock& clock) : fd_(fd), clock_(clock) {}
  bool writeWaitEnd();
  int fd_;
  GuardClock clock_;
};

// Whether `folder` (absolute) and every folder above it can be changed by
// root alone: each owned by root and writable by nobody else, except a
// folder with the sticky bit such as /tmp, where others may add entries
// but not replace root's. False with the reason otherwise. The helper
// trusts nothing in a folder that another account could change.
bool FolderOnlyRootCanChange(const std::string& folder, std::string* why);

// The guard's folder for a helper installed in `programDir` (which ends in
// '/'): the localstatedir's lib/pmwarden of the installation, as the
// GNU layout has it: PREFIX/lib/pmwarden/ gives PREFIX/var/lib/pmwarden/,
// except the prefix /usr, which keeps it in /var (also below a root that a
// package was unpacked into). "" for a folder of another shape.
std::string GuardFolderFor(const std::string& programDir);

// Whether the guard's folder can be used: it and the folders above it
// changed by root alone (the folder itself writable by root's and
// PMWarden's group only), and neither readable nor searchable by others.
bool GuardFolderIsSafe(const std::string& guardFolder, std::string* why);

// One password line from `fd`, without its end, read a byte at a time up
// to kLongestCheckedPassword. False when the line is longer: one byte
// past the bound is read, the rest never; an empty input is an empty
// password.
bool ReadCheckedPassword(int fd, std::string* password);

}  // namespace pmw
