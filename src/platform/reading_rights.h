// Whose rights root reads a file with. Root that follows a path another
// user can change (a group file on a drive in a user's home, a folder of
// a user's under C:, a Wine prefix's drive links, a profile named in a
// user's folder) would read whatever that user links there, /etc/shadow
// among them, and show it as a group's title. So a process whose real
// user is root walks every path it reads, as it walks the Windows
// directory's, and opens the file with the rights of the one user who can
// change the path, or refuses it when several can.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/acting_user.h"

namespace pmw {

class ReadingRights {
 public:
  // Whether reads are to be guarded at all: only root's. Anyone else
  // reads with rights of their own, which no path can widen.
  static bool Guarding();

  // For reading the file (or, with `folder`, listing the folder) `path`:
  // true with *account empty when the thread's own rights may read it
  // (only root, or the user it works as already, can change the path),
  // true with the account whose rights to read it with when another user
  // alone can, false with the reason when more than one can or the path
  // cannot be examined.
  bool accountFor(const std::string& path, bool folder, std::optional<AccountIds>* account,
                  std::string* err);

  // accountFor for a file that is taken to lie in its folder itself (no
  // link), from the folder's walk alone, without looking at the file: the
  // caller opens the name without following a link, with the rights
  // given, and goes accountFor's whole way when it finds a link after
  // all, or when the folder does not settle it (Unsettled: a folder not
  // to be walked, or one where the file's own owner counts too).
  enum class InFolder { Settled, Refused, Unsettled };
  InFolder accountInFolder(const std::string& path, std::optional<AccountIds>* account,
                           std::string* err);

 private:
  // A folder's walk, and what it gives for a file that lies in it (no
  // link), kept: group files by the thousand share a few folders. Only
  // those who can change a folder's path can make it name another folder,
  // and reading with one of their rights reaches nothing they could not
  // read themselves, so a kept walk never widens a read.
  struct Folder {
    PathOwnership walk;
    ActingDecision forFiles;
    // In a folder that others may write with the sticky bit, a file's own
    // owner is one more who can change it.
    bool entryOwnerCounts = false;
  };
  const Folder* folder(const std::string& path, std::string* err);
  std::optional<AccountIds> accountOf(uint32_t uid, uint32_t folderGroup);
  // The decision's account, or the refusal.
  bool settle(const std::string& path, bool isFolder, const ActingDecision& decision,
              const PathOwnership& walk, std::optional<AccountIds>* account, std::string* err);

  std::mutex mutex_;
  std::unordered_map<std::string, Folder> folders_;
  std::unordered_map<uint32_t, AccountIds> accounts_;
};

}  // namespace pmw
