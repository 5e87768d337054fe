#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_system.h"
#include "platform/acting_user.h"
#include "platform/host_paths.h"
#include "platform/reading_rights.h"

#include <optional>

namespace pmw {

FileAttributes FileAttributes::withReadOnly() const {
  FileAttributes a = *this;
  a.mode &= ~0222u;
  return a;
}

FileAttributes FileAttributes::withoutReadOnly() const {
  FileAttributes a = *this;
  if (a.readOnly()) a.mode |= 0200u;
  return a;
}

namespace {

bool fail(std::string* err, const std::string& what, const std::string& path, int code) {
  if (err) *err = what + " \"" + path + "\": " + std::strerror(code);
  return false;
}

// open(2) that never passes through a /proc "magic link" (/proc/self/cwd,
// /proc/self/fd/N): such a link reaches a file that this process holds
// open or sits in, past the folders that would close it to the user whose
// rights it works with. A kernel without openat2 opens as usual.
int openFile(const std::string& path, int flags, mode_t mode = 0) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return ::open(path.c_str(), flags, mode);
}

bool notRegular(std::string* err, const std::string& path) {
  if (err) *err = "Cannot open \"" + path + "\": " + kNotARegularFile;
  return false;
}

class HostFile : public DosFile {
 public:
  HostFile(int fd, std::string path, size_t recordSize, const struct stat& opened)
      : fd_(fd), path_(std::move(path)), recordSize_(recordSize) {
    attributes_.mode = opened.st_mode & 07777;
    attributes_.owner = opened.st_uid;
    attributes_.group = opened.st_gid;
  }
  ~HostFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool seek(uint64_t record, std::string* err) override {
    if (::lseek(fd_, static_cast<off_t>(record * recordSize_), SEEK_SET) < 0)
      return fail(err, "Cannot position in", path_, errno);
    return true;
  }

  bool read(void* buffer, size_t records, size_t* recordsRead, std::string* err) override {
    size_t want = records * recordSize_, got = 0;
    auto* out = static_cast<char*>(buffer);
    while (got < want) {
      ssize_t n = ::read(fd_, out + got, want - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(err, "Cannot read", path_, errno);
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (recordsRead) *recordsRead = got / recordSize_;
    return true;
  }

  bool write(const void* buffer, size_t records, std::string* err) override {
    size_t want = records * recordSize_, done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < want) {
      ssize_t n = ::write(fd_, in + done, want - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(err, "Cannot write", path_, errno);
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool size(uint64_t* records, std::string* err) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(err, "Cannot get the size of", path_, errno);
    *records = static_cast<uint64_t>(st.st_size) / recordSize_;
    return true;
  }

  bool attributes(FileAttributes* out, std::string* /*err*/) override {
    *out = attributes_;
    return true;
  }

  bool flush(std::string* err) override {
    if (::fsync(fd_) != 0) return fail(err, "Cannot flush", path_, errno);
    return true;
  }

  bool close(std::string* err) override {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(err, "Cannot close", path_, errno);
    return true;
  }

 private:
  int fd_;
  std::string path_;
  size_t recordSize_;
  FileAttributes attributes_;
};

}  // namespace

HostFileSystem::HostFileSystem() : rights_(std::make_unique<ReadingRights>()) {}
HostFileSystem::~HostFileSystem() = default;

namespace {

// The rights to read `path` with, taken on this thread for the scope of
// one open or listing; false with the reason when it is not to be read.
bool takeReadingRights(ReadingRights& rights, const std::string& path, bool folder,
                       std::optional<ThreadRights>* taken, std::string* err) {
  if (!ReadingRights::Guarding()) return true;
  std::optional<AccountIds> account;
  std::string why;
  if (!rights.accountFor(path, folder, &account, &why)) {
    if (err) *err = why.starts_with("Cannot") ? why : "Cannot open \"" + path + "\": " + why;
    return false;
  }
  if (!account) return true;
  taken->emplace(*account);
  if ((*taken)->ok()) return true;
  taken->reset();
  if (err) *err = "Cannot open \"" + path + "\": cannot take the rights of " + account->name + " to read it";
  return false;
}

}  // namespace

std::unique_ptr<DosFile> HostFileSystem::open(const std::string& path, OpenMode mode,
                                              size_t recordSize, std::string* err) {
  if (recordSize == 0) recordSize = 1;
  // The name is taken first without opening the file (O_PATH), so what it
  // names is known before it is opened: a device or a pipe named
  // PROGMAN.INI or a group file is never opened at all, for reading or
  // for writing, and cannot make the open wait. A read of root's takes
  // the name already with the rights it reads with: the reopen below
  // checks the file's own mode only, not the folders on the way.
  std::optional<ThreadRights> reader;
  int at = -1;
  bool settled = false;
  struct stat st {};
  bool statted = false;  // st holds what `at` names
  if (mode == OpenMode::ReadOnly && ReadingRights::Guarding()) {
    // Most files lie in a folder already walked, as themselves: taken
    // without following a link, with the folder's rights; a link found
    // after all is walked whole.
    std::optional<AccountIds> account;
    std::string why;
    switch (rights_->accountInFolder(path, &account, &why)) {
      case ReadingRights::InFolder::Refused:
        if (err) *err = "Cannot open \"" + path + "\": " + why;
        return nullptr;
      case ReadingRights::InFolder::Settled:
        if (account) reader.emplace(*account);
        if (!reader || reader->ok()) {
          at = openFile(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
          statted = at >= 0 && ::fstat(at, &st) == 0;
          settled = at < 0 || (statted && !S_ISLNK(st.st_mode));
          if (!settled) statted = false;
          if (!settled && at >= 0) ::close(at);
        }
        if (!settled) reader.reset();
        break;
      case ReadingRights::InFolder::Unsettled: break;
    }
    if (!settled && !takeReadingRights(*rights_, path, false, &reader, err)) return nullptr;
  }
  if (!settled) at = openFile(path, O_PATH | O_CLOEXEC);
  if (at < 0) {
    fail(err, "Cannot open", path, errno);
    return nullptr;
  }
  int why = !statted && ::fstat(at, &st) != 0 ? errno : 0;
  // Root may write anything; DOS may not write a read-only file, so the
  // attribute is checked here rather than left to the kernel.
  if (!why && S_ISDIR(st.st_mode)) why = EISDIR;
  if (!why && S_ISREG(st.st_mode) && mode == OpenMode::ReadWrite && (st.st_mode & 0222) == 0) why = EACCES;
  if (why || !S_ISREG(st.st_mode)) {
    ::close(at);
    if (why)
      fail(err, "Cannot open", path, why);
    else
      notRegular(err, path);
    return nullptr;
  }
  // Opened through the name already taken, so that a swap of the path in
  // between cannot bring in another file. The open checks the rights on
  // the file as any open does. Without /proc, the path is opened again
  // and must lead to the same file.
  const int flags = (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const std::string taken = "/proc/self/fd/" + std::to_string(at);
  int fd = ::open(taken.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    fd = openFile(path, flags);
    struct stat again {};
    if (fd >= 0 && (::fstat(fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
      ::close(fd);
      fd = -1;
      errno = EAGAIN;
    }
  }
  int code = errno;
  ::close(at);
  if (fd < 0) {
    fail(err, "Cannot open", path, code);
    return nullptr;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  return std::make_unique<HostFile>(fd, path, recordSize, st);
}

std::unique_ptr<DosFile> HostFileSystem::createNew(const std::string& path,
                                                   const FileAttributes& attributes,
                                                   std::string* err) {
  int fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    fail(err, "Cannot create", path, errno);
    return nullptr;
  }
  // Best effort: keep the owner of the file being replaced (matters when
  // root rewrites a user's files); the mode is set exactly, past the umask.
  if (attributes.owner >= 0 || attributes.group >= 0)
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(attributes.owner),
                                            static_cast<gid_t>(attributes.group));
  if (::fchmod(fd, static_cast<mode_t>(attributes.mode & 07777)) != 0) {
    int code = errno;
    ::close(fd);
    ::unlink(path.c_str());
    fail(err, "Cannot create", path, code);
    return nullptr;
  }
  struct stat made {};
  ::fstat(fd, &made);
  return std::make_unique<HostFile>(fd, path, 1, made);
}

bool HostFileSystem::exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HostFileSystem::isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostFileSystem::fileSize(const std::string& path, uint64_t* bytes, std::string* err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(err, "Cannot get the size of", path, errno);
  *bytes = static_cast<uint64_t>(st.st_size);
  return true;
}

bool HostFileSystem::remove(const std::string& path, std::string* err) {
  if (::unlink(path.c_str()) != 0) return fail(err, "Cannot delete", path, errno);
  return true;
}

bool HostFileSystem::rename(const std::string& from, const std::string& to, std::string* err) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(err, "Cannot rename", from, errno);
  return true;
}

bool HostFileSystem::getAttributes(const std::string& path, FileAttributes* out,
                                   std::string* err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(err, "Cannot read the attributes of", path, errno);
  out->mode = st.st_mode & 07777;
  out->owner = st.st_uid;
  out->group = st.st_gid;
  return true;
}

bool HostFileSystem::setAttributes(const std::string& path, const FileAttributes& attributes,
                                   std::string* err) {
  if (::chmod(path.c_str(), static_cast<mode_t>(attributes.mode & 07777)) != 0)
    return fail(err, "Cannot set the attributes of", path, errno);
  return true;
}

bool HostFileSystem::getStamp(const std::string& path, FileStamp* out, std::string* err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(err, "Cannot read the date of", path, errno);
  out->seconds = st.st_mtim.tv_sec;
  out->nanoseconds = st.st_mtim.tv_nsec;
  return true;
}

bool HostFileSystem::setStamp(const std::string& path, const FileStamp& stamp, std::string* err) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(stamp.seconds);
  times[1].tv_nsec = static_cast<long>(stamp.nanoseconds);
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    return fail(err, "Cannot set the date of", path, errno);
  return true;
}

bool HostFileSystem::listDirectory(const std::string& dir, std::vector<std::string>* names,
                                   std::string* err) {
  std::optional<ThreadRights> reader;
  if (!takeReadingRights(*rights_, dir.empty() ? "." : dir, true, &reader, err)) return false;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return fail(err, "Cannot read the folder", dir, errno);
  names->clear();
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
  }
  ::closedir(d);
  return true;
}

bool HostFileSystem::makeDirectory(const std::string& dir, uint32_t mode, std::string* err) {
  // Made closed, then opened to the mode asked, past the umask. A share
  // that keeps no modes refuses the chmod: the folder is as it gives it.
  if (::mkdir(dir.c_str(), 0700) != 0) return fail(err, "Cannot make the folder", dir, errno);
  [[maybe_unused]] int ignored = ::chmod(dir.c_str(), static_cast<mode_t>(mode & 07777));
  return true;
}

namespace {

// Copies `from` into a file made under the new name `to`, with its mode;
// 0, or the error (EEXIST when `to` is taken). A failed copy leaves no `to`.
int copyUnderNewName(const std::string& from, const std::string& to) {
  int in = openFile(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    int code = errno;
    ::close(in);
    return code;
  }
  int out = openFile(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int code = errno;
    ::close(in);
    return code;
  }
  int code = 0;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      code = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        code = errno;
        break;
      }
      done += w;
    }
    if (code) break;
  }
  if (!code && ::fsync(out) != 0) code = errno;
  if (::close(out) != 0 && !code) code = errno;
  ::close(in);
  if (code) ::unlink(to.c_str());
  return code;
}

}  // namespace

bool HostFileSystem::renameNoReplace(const std::string& from, const std::string& to, bool* taken,
                                     std::string* err) {
  if (taken) *taken = false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int code = errno;
  // A file system without the flag: a hard link is made only under a new
  // name too, and the old name then goes.
  if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    code = errno;
  }
  // Nor hard links (some shares): the new name made exclusively, the bytes
  // copied and flushed into it, then the old name goes.
  if (code == EPERM || code == ENOTSUP || code == ENOSYS || code == EINVAL) {
    code = copyUnderNewName(from, to);
    if (code == 0) {
      ::unlink(from.c_str());
      return true;
    }
  }
  if (code == EEXIST && taken) *taken = true;
  return fail(err, "Cannot rename", from, code);
}

namespace {

class HostFileLock : public FileLock {
 public:
  explicit HostFileLock(int fd) : fd_(fd) {}
  ~HostFileLock() override { ::close(fd_); }  // closing lets go of the lock

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FileLock> HostFileSystem::lockExclusive(const std::string& path,
                                                        int waitMilliseconds, std::string* err,
                                                        bool* heldByAnother) {
  if (heldByAnother) *heldByAnother = false;
  // Opened for writing where it can be: flock on NFS is a POSIX lock,
  // which wants it. Read-only is enough elsewhere, and lets a file made by
  // someone else who may write the folder be locked too.
  struct stat folder {};
  const mode_t wanted =
      ::stat(ParentFolder(path).c_str(), &folder) == 0 && (folder.st_mode & 0020) ? 0660 : 0600;
  // Made here, it gets its mode past the umask; found, it is opened as it is.
  int fd = openFile(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, wanted);
  if (fd >= 0) [[maybe_unused]] int ignored = ::fchmod(fd, wanted);
  if (fd < 0 && errno == EEXIST) fd = openFile(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = openFile(path, O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, wanted);
  if (fd < 0) {
    fail(err, "Cannot open the lock file", path, errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    notRegular(err, path);
    return nullptr;
  }
  // Anyone who may read the file could hold its lock for ever, and every
  // writer would wait for them and give up.
  if ((st.st_mode & 0777 & ~wanted) && ::fchmod(fd, st.st_mode & wanted) != 0) {
    int code = errno;
    ::close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (err)
      *err = "the lock file \"" + path + "\" may be opened by others (mode " + mode +
             ") and cannot be narrowed (" + std::strerror(code) +
             "): whoever may open it could hold the lock; remove it (rm " + ShellWord(path) + ")";
    return nullptr;
  }
  // Short waits at first, so that quick holders (one command each) are
  // followed quickly; longer ones later, so that waiting costs little.
  int waited = 0, pause = 2;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    if (code == EINTR) continue;
    if (code != EWOULDBLOCK || waited >= waitMilliseconds) {
      ::close(fd);
      if (code == EWOULDBLOCK) {
        if (heldByAnother) *heldByAnother = true;
        if (err) *err = "another program holds the lock \"" + path + "\"";
      } else {
        fail(err, "Cannot lock", path, code);
      }
      return nullptr;
    }
    int step = std::min(pause, waitMilliseconds - waited);
    struct timespec nap = {step / 1000, (step % 1000) * 1000000L};
    ::nanosleep(&nap, nullptr);
    waited += step;
    pause = std::min(pause * 2, 50);
  }
  return std::make_unique<HostFileLock>(fd);
}

std::string HostFileSystem::finalTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // Links are followed as far as they lead; a link to a file still to be
  // made names that file.
  std::error_code ec;
  std::string target = std::filesystem::weakly_canonical(path, ec).string();
  return ec || target.empty() ? path : target;
}

void HostFileSystem::copyExtendedAttributes(const std::string& from, const std::string& to) {
  ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = ::listxattr(from.c_str(), names.data(), names.size());
  if (size <= 0) return;
  for (size_t at = 0; at < static_cast<size_t>(size); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<size_t>(length));
    length = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (length >= 0) ::setxattr(to.c_str(), name, value.data(), static_cast<size_t>(length), 0);
  }
}

bool HostFileSystem::syncFolder(const std::string& dir, std::string* err) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(err, "Cannot open the folder", dir, errno);
  int rc = ::fsync(fd);
  int code = errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all; nothing more can be done there.
  if (rc != 0 && code != EINVAL && code != ENOTSUP) return fail(err, "Cannot flush the folder", dir, code);
  return true;
}

}  // namespace pmw
