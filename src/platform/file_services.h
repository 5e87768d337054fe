// Routines built on a FileSystem that every subsystem shares: DOS-style
// case-insensitive names, whole-file reads, and the one safe save routine
// through which every whole file the system writes goes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/file_system.h"
#include "platform/host_paths.h"

namespace pmw {

// The host path of `name` inside `dir`: an exact match first, else the
// first entry (in byte order) equal without regard to ASCII case, else the
// name as spelled (for a file that is still to be created).
std::string ResolveName(FileSystem& fs, const std::string& dir, const std::string& name);

// ResolveName for many names: each folder is listed at most once, so that
// looking up n names costs O(n), not O(n * files in the folder).
class NameResolver {
 public:
  explicit NameResolver(FileSystem& fs) : fs_(fs) {}
  std::string resolve(const std::string& dir, const std::string& name);
  FileSystem& files() { return fs_; }

 private:
  std::string lookUp(const std::string& dir, const std::string& name);
  FileSystem& fs_;
  // A folder's entries, and once a second name is looked up there, the
  // first entry of each upper-case name in byte order.
  struct Listing {
    std::vector<std::string> names;
    std::unordered_map<std::string, const std::string*> byUpper;
    int lookups = 0;
  };
  std::unordered_map<std::string, Listing> listings_;
  // folder, NUL, name -> what it resolved to: the folders on the paths of
  // thousands of group files are looked up once.
  std::unordered_map<std::string, std::string> resolved_;
};

// No file the system reads whole is near this size (PROGMAN.INI is a few
// kilobytes, PROGMAN.EXE and the program's own file a few megabytes): a
// larger one, or one that never ends (a file of /proc), is refused rather
// than read until memory runs out.
constexpr uint64_t kLargestWholeFile = 64u << 20;

bool ReadWholeFile(FileSystem& fs, const std::string& path, std::string* content,
                   std::string* err);

struct SaveOptions {
  // Give the new file this date and time stamp before it takes the old
  // one's place (used when a patched file must keep its old stamp).
  std::optional<FileStamp> stamp;
  // The mode and owner of a file that does not exist yet (else 0644 and
  // the process's own); an existing file keeps its own.
  std::optional<FileAttributes> newFileAttributes;
  // Make a new file only: when `path` exists by the time the new file
  // would take its name, nothing is replaced, the save fails and
  // *nameTaken is set (when given), so that another name can be tried.
  bool createOnly = false;
  bool* nameTaken = nullptr;
  // The caller has just removed every killed save's leftovers from the
  // folder (RemoveSaveLeftovers): it is not looked through again.
  bool leftoversRemoved = false;
  // The new file read-only or writable as asked, whatever the old one
  // was; a read-only file is then replaced too. A rename needs only the
  // folder's rights, so the write protection of PROGMAN.INI stays whole
  // while it changes. Without it a read-only file is refused.
  std::optional<bool> readOnly;
  // The caller saves another file in the same folder next, and that save
  // syncs the folder, which makes this rename last with its own: the
  // folder is not synced twice. The file itself is still flushed.
  bool folderSyncedNext = false;
};

// Replaces `path` with `content` without ever truncating the only copy: a
// temporary file beside it is written, flushed and renamed over it, with
// the old file's mode, owner and extended attributes, and the folder is
// synced so that the rename lasts. Through a symbolic link the file it
// finally names is replaced and the link stays. A read-only file is
// refused, as DOS refuses to write it, and so is anything but a regular
// file. Temporary files that killed saves of the same file left behind are
// removed first. After a failure the old file is unchanged and the
// temporary file is gone.
bool SaveFileAtomically(FileSystem& fs, const std::string& path, const std::string& content,
                        const SaveOptions& options, std::string* err);

// Removes the temporary files that killed saves left in `folder`, of any
// file name: those of processes that are gone. Those of running processes
// (this one, or another PMWarden saving now) stay.
void RemoveSaveLeftovers(FileSystem& fs, const std::string& folder);

// Removes every temporary file of a save of `path` (beside the file it
// finally names), whatever process made it, gone or not: for a caller who
// knows that no save of it runs now (it holds the lock every such save
// takes). A process number in use again cannot keep one for good.
void RemoveEveryLeftoverOf(FileSystem& fs, const std::string& path);
// The same for several files, each folder looked through once.
void RemoveEveryLeftoverOf(FileSystem& fs, const std::vector<std::string>& paths);

// The same for every file in `folder` (PMWARDEN.BAK, whose copies are all
// made under that lock).
void RemoveEveryLeftoverIn(FileSystem& fs, const std::string& folder);

}  // namespace pmw
