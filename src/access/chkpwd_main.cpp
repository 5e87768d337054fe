// pmwarden-chkpwd: checks a password for an account that may not read the
// settings record, as unix_chkpwd checks one against the shadow file. The
// packages install it setgid to PMWarden's group, which alone besides
// root may read the programs that hold the record. It trusts nothing its
// caller controls: the environment is dropped unread; the record is the
// one beside the helper's own file, named by the kernel, in folders only
// root can change; the one input is a line of at most 64 bytes on
// standard input. It answers "yes" or "no" and never shows the record.
// Each check counts as a wrong one until the password proved right, and
// after a wrong one it waits, holding the account's turn, before it
// answers: guesses cost each account one wait each, however many run at
// once and however the helper is made to end. Usage: pmwarden-chkpwd <PASSWORD-LINE    (exit 0 yes, 1 no, 2 no answer)
//        pmwarden-chkpwd --state           (none, verifier or in-clear)
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "access/password_guard.h"
#include "access/settings_record.h"
#include "companion/record_place.h"
#include "progman/change_record.h"
#include "platform/text.h"
#include "platform/windows_directory.h"

namespace {

constexpr int kYes = 0, kNo = 1, kNoAnswer = 2;

int noAnswer(const std::string& why) {
  std::fprintf(stderr, "pmwarden-chkpwd: %s\n", why.c_str());
  return kNoAnswer;
}

// The record in force unreadable: after an upgrade, the old program's copy
// is root's alone until root's next start carries it over.
int unreadable(const std::string& file) {
  const bool old = pmw::UpperCase(file).find("/PMWARDEN.OLD") != std::string::npos;
  return noAnswer("cannot read the settings record of " + file +
                  (old ? " (an upgrade's, carried over when root next starts pmwarden or "
                         "pmwarden-ctl)"
                       : ""));
}

}  // namespace

int main(int argc, char** argv) {
  // A caller may start it with descriptors 0 to 2 closed, so that a file
  // opened here would take one of their numbers: they are opened first.
  for (int fd = 0; fd < 3; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd) return kNoAnswer;
  ::clearenv();
  ::umask(077);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // A file size limit set by the caller must fail the turn's write, which
  // is then refused, rather than end the helper at it.
  ::signal(SIGXFSZ, SIG_IGN);

  const bool askState = argc == 2 && std::strcmp(argv[1], "--state") == 0;
  if (argc != 1 && !askState) return noAnswer("usage: pmwarden-chkpwd [--state] <PASSWORD-LINE");

  char self[PATH_MAX] = {};
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return noAnswer("cannot find its own file (/proc/self/exe)");
  const std::string programDir = pmw::DirectoryPart(std::string(self, static_cast<size_t>(n)), '/');
  std::string why;
  if (!pmw::FolderOnlyRootCanChange(programDir, &why))
    return noAnswer("refusing to check a password beside " + programDir + ": " + why);

  pmw::HostFileSystem fs;
  pmw::SettingsRecord record{};
  std::string file;
  if (askState) {
    if (!pmw::ReadRecordInForce(programDir, fs, record, &file)) return unreadable(file);
    switch (pmw::KindOfStoredPassword(record)) {
      case pmw::StoredPasswordKind::None: std::puts("none"); break;
      case pmw::StoredPasswordKind::Verifier: std::puts("verifier"); break;
      case pmw::StoredPasswordKind::InClear: std::puts("in-clear"); break;
    }
    return kYes;
  }

  const std::string guardFolder = pmw::GuardFolderFor(programDir);
  if (guardFolder.empty()) return noAnswer(programDir + " is not an installed program's folder");
  if (!pmw::GuardFolderIsSafe(guardFolder, &why)) return noAnswer("refusing to check: " + why);
  std::string typed;
  const bool fits = pmw::ReadCheckedPassword(0, &typed);

  // The record is read in the account's turn, after any wait: the
  // password in force when the check is made.
  auto turn = pmw::PasswordTurn::Take(guardFolder, static_cast<uint32_t>(::getuid()),
                                      pmw::SystemGuardClock(), &why);
  if (!turn) return noAnswer(why);
  if (!pmw::ReadRecordInForce(programDir, fs, record, &file)) return unreadable(file);
  const bool right = fits && pmw::PasswordFromRecord(record).matches(typed);
  sodium_memzero(typed.data(), typed.size());
  sodium_memzero(record.data(), record.size());
  if (right) {
    turn->rightPassword();
    std::puts("yes");
    return kYes;
  }
  // Told before the wait: a caller that ends the helper during it is in
  // the system log all the same. Only the system log: the helper works on
  // no installation, and its caller records the refusal where it works.
  pmw::RecordRefusedPassword("pmwarden-chkpwd", "password check", "", fs, pmw::TheHostSystemLog(),
                             nullptr);
  turn->wrongPassword();
  std::puts("no");
  return kNo;
}
