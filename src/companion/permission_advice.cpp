/*
 * Finds out why the acting account is refused a file and words a command that would mend it.
 * PermissionAdvice tests the folders on the way from the top down, then the file, then, if asked,
 * whether its folder can be written to, and passes the first refusal to told. The tests go by the
 * effective ids, and "" means that no such cause was found.
 */
#include "companion/permission_advice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/acting_user.h"
#include "platform/host_paths.h"
#include "platform/text.h"

namespace pmw {

namespace {

std::string accountName(uint32_t uid) {
  AccountIds account;
  std::string err;
  return LookUpAccount(std::to_string(uid), &account, &err) ? account.name : "uid " + std::to_string(uid);
}

bool inGroup(gid_t gid) {
  // Asked separately, because getgroups need not include the effective group.
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  // If the second getgroups fails, got is -1 and the loop does not run.
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

// "it is OWNER's (mode 0600) and ACCOUNT may not read it: MEND" (`what`
// naming the file or the folder),
// with the chmod that its owner or its group needs, else the chown.
std::string told(const std::string& what, const std::string& path, const struct stat& st,
                 const std::string& right, char bit) {
  const std::string account = accountName(::geteuid());
  const std::string shown = ShellWord(path);
  char mode[8];
  // The mask drops the file type, so 0100600 is shown as 0600.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::string mend;
  // The owner is tested first because only the owner's bits count for the owner, even where the
  // group's would allow more.
  if (st.st_uid == ::geteuid())
    mend = "let its owner " + right + " it (chmod u+" + bit + " " + shown + ")";
  else if (inGroup(st.st_gid))
    mend = "let its group " + right + " it (chmod g+" + bit + " " + shown + ")";
  else
    mend = "give it to " + account + " (as root: chown " + account + " " + shown + ")";
  return EscapeControlCharacters(what + " is " + accountName(st.st_uid) + "'s (mode " + mode +
                                 ") and " + account + " may not " + right + " it: " + mend +
                                 ", or run as an account that may (as root: --user USER)");
}

}  // namespace

bool IsPermissionDenied(const std::string& reason) {
  // strerror's text follows the locale and has a capital in English, so the lower-case wording is
  // looked for separately.
  return reason.find(std::strerror(EACCES)) != std::string::npos ||
         reason.find("permission denied") != std::string::npos;
}

std::string PermissionAdvice(const std::string& path, bool makesInFolder) {
  // Each folder on the way, from the first below "/" (or the current
  // folder, for a relative path) down to the file's own.
  std::vector<std::string> folders;
  if (!path.starts_with("/")) folders.push_back(".");
  // The search starts at 1 to pass over the root, and a doubled slash counts once: "/a//b/f" gives
  // "/a" and "/a//b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (slash > 0 && path[slash - 1] != '/') folders.push_back(path.substr(0, slash));
  struct stat st {};
  // The outermost closed folder has to be found first, since stat cannot reach anything below it.
  for (const std::string& folder : folders)
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES)
      return told("the folder " + folder, folder, st, "enter", 'x');
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES)
    return told("it", path, st, "read", 'r');
  // A file directly in "/" has no folder in the list, so it gets no advice here.
  if (makesInFolder && !folders.empty()) {
    const std::string& folder = folders.back();
    // Other failures, such as EROFS on a read-only file system, are passed over, as a chmod or
    // chown would not mend them.
    if (::stat(folder.c_str(), &st) == 0 &&
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
      return told("its folder " + folder, folder, st, "make files in", 'w');
  }
  return "";
}

}  // namespace pmw
