// The DOS file services on a POSIX host. Every file the system touches goes
// through a FileSystem, so tests can swap in one that fails on cue. Errors
// come back as false plus a message fit to show the user; nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pmw {

// DOS attributes as the host keeps them. "Read-only" means no write bit at
// all; restoring what was read earlier puts back the exact mode and owner.
struct FileAttributes {
  uint32_t mode = 0644;
  int64_t owner = -1;  // uid; -1 when unknown
  int64_t group = -1;  // gid; -1 when unknown

  bool readOnly() const { return (mode & 0222) == 0; }
  FileAttributes withReadOnly() const;
  FileAttributes withoutReadOnly() const;
};

// The DOS date and time stamp: the modification time, to the nanosecond.
struct FileStamp {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

enum class OpenMode { ReadOnly, ReadWrite };

// An advisory lock held until the object goes.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The reason given when a name is a pipe, a device or a socket: only
// regular files are read or written.
constexpr const char kNotARegularFile[] = "not a regular file (a pipe, device or socket)";

// An open file. Positions and counts are in records of the size the file
// was opened with (1 for bytes).
class DosFile {
 public:
  virtual ~DosFile() = default;
  virtual bool seek(uint64_t record, std::string* err) = 0;
  // Reads up to `records` whole records; fewer at the end of the file is no
  // error and is told through *recordsRead.
  virtual bool read(void* buffer, size_t records, size_t* recordsRead, std::string* err) = 0;
  virtual bool write(const void* buffer, size_t records, std::string* err) = 0;
  virtual bool size(uint64_t* records, std::string* err) = 0;
  // The attributes of the file as it was opened (not of whatever its name
  // may stand for by now).
  virtual bool attributes(FileAttributes* out, std::string* err) = 0;
  // Forces what was written to the disk.
  virtual bool flush(std::string* err) = 0;
  virtual bool close(std::string* err) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file. ReadWrite is refused for a read-only file, as
  // DOS refuses it, even for root.
  virtual std::unique_ptr<DosFile> open(const std::string& path, OpenMode mode,
                                        size_t recordSize, std::string* err) = 0;
  // Creates a file that must not exist yet, open for writing in bytes,
  // with the given mode and, where the host allows, owner.
  virtual std::unique_ptr<DosFile> createNew(const std::string& path,
                                             const FileAttributes& attributes,
                                             std::string* err) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
  virtual bool fileSize(const std::string& path, uint64_t* bytes, std::string* err) = 0;
  virtual bool remove(const std::string& path, std::string* err) = 0;
  // Replaces `to` if it exists (POSIX rename).
  virtual bool rename(const std::string& from, const std::string& to, std::string* err) = 0;
  virtual bool getAttributes(const std::string& path, FileAttributes* out, std::string* err) = 0;
  virtual bool setAttributes(const std::string& path, const FileAttributes& attributes,
                             std::string* err) = 0;
  virtual bool getStamp(const std::string& path, FileStamp* out, std::string* err) = 0;
  virtual bool setStamp(const std::string& path, const FileStamp& stamp, std::string* err) = 0;
  // The names in a directory, without "." and "..".
  virtual bool listDirectory(const std::string& dir, std::vector<std::string>* names,
                             std::string* err) = 0;

  // Makes a folder (its parent must exist) with exactly this mode.
  virtual bool makeDirectory(const std::string& dir, uint32_t mode, std::string* err) = 0;
  // Renames `from` to `to` only when no `to` exists yet; *taken is set
  // when one did, so that a caller can choose another name.
  virtual bool renameNoReplace(const std::string& from, const std::string& to, bool* taken,
                               std::string* err) = 0;
  // Takes the exclusive advisory lock (flock) of the file `path`, made
  // empty when missing, waiting at most `waitMilliseconds` for another
  // holder to let go. nullptr with the reason when it cannot be had.
  // Whoever may open the file may hold its lock, so it is its maker's
  // alone (0600; 0660 in a folder its group may write, whose members may
  // change anything there anyway), and one found wider is narrowed first.
  // *heldByAnother tells a lock another holder kept for the whole wait
  // from one that cannot be had at all.
  virtual std::unique_ptr<FileLock> lockExclusive(const std::string& path, int waitMilliseconds,
                                                  std::string* err, bool* heldByAnother = nullptr) = 0;
  // The file a path finally names, through any symbolic links; the path
  // itself when it is no link.
  virtual std::string finalTarget(const std::string& path) = 0;
  // Gives `to` the extended attributes of `from`, where the host has them
  // (best effort: a file system without them is no failure).
  virtual void copyExtendedAttributes(const std::string& from, const std::string& to) = 0;
  // Makes the folder's entries (a rename into it) durable.
  virtual bool syncFolder(const std::string& dir, std::string* err) = 0;
  // Whether open, and reading and closing what it opened, may be called
  // from several threads at once.
  virtual bool readsInParallel() const { return false; }
};

class ReadingRights;

// The real file system of the host. Run by root, it reads each file and
// lists each folder with the rights of the one user who can change the
// path to it (see reading_rights.h).
class HostFileSystem : public FileSystem {
 public:
  HostFileSystem();
  ~HostFileSystem() override;
  HostFileSystem(const HostFileSystem&) = delete;
  HostFileSystem& operator=(const HostFileSystem&) = delete;
  std::unique_ptr<DosFile> open(const std::string& path, OpenMode mode, size_t recordSize,
                                std::string* err) override;
  bool readsInParallel() const override { return true; }
  std::unique_ptr<DosFile> createNew(const std::string& path, const FileAttributes& attributes,
                                     std::string* err) override;
  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool fileSize(const std::string& path, uint64_t* bytes, std::string* err) override;
  bool remove(const std::string& path, std::string* err) override;
  bool rename(const std::string& from, const std::string& to, std::string* err) override;
  bool getAttributes(const std::string& path, FileAttributes* out, std::string* err) override;
  bool setAttributes(const std::string& path, const FileAttributes& attributes,
                     std::string* err) override;
  bool getStamp(const std::string& path, FileStamp* out, std::string* err) override;
  bool setStamp(const std::string& path, const FileStamp& stamp, std::string* err) override;
  bool listDirectory(const std::string& dir, std::vector<std::string>* names,
                     std::string* err) override;
  bool makeDirectory(const std::string& dir, uint32_t mode, std::string* err) override;
  bool renameNoReplace(const std::string& from, const std::string& to, bool* taken,
                       std::string* err) override;
  std::unique_ptr<FileLock> lockExclusive(const std::string& path, int waitMilliseconds,
                                          std::string* err, bool* heldByAnother = nullptr) override;
  std::string finalTarget(const std::string& path) override;
  void copyExtendedAttributes(const std::string& from, const std::string& to) override;
  bool syncFolder(const std::string& dir, std::string* err) override;

 private:
  std::unique_ptr<ReadingRights> rights_;
};

}  // namespace pmw
