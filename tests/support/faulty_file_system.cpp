/*
 * Puts a counting layer over another file system, so that a test can break one chosen step of a
 * longer operation. Each counted call passes through shouldFail before the inner call, and an
 * injected failure returns without making that call, apart from a partial write and a close. Files
 * opened here are wrapped in FaultyFile, which reports to the same owner, so calls on files and on
 * paths share one sequence of numbers.
 */
#include "support/faulty_file_system.h"

#include "platform/text.h"

namespace pmw::test {

// The call is logged before its name is counted, so ofName is at least 1 and a failNameAt_ of 0
// matches nothing. The numbers are compared for equality, so later calls go through again: after
// failOn("write", 2), the calls open, write, write, write fail only at the third.
bool FaultyFileSystem::shouldFail(const std::string& name, std::string* err) {
  ++count_;
  log_.push_back(name);
  int ofName = 0;
  for (const std::string& n : log_)
    if (n == name) ++ofName;
  bool fail = (failAt_ > 0 && count_ == failAt_) || (name == failName_ && ofName == failNameAt_);
  if (fail) {
    // These two stay set after the failure; a second injected one replaces the name.
    injected_ = true;
    failedOperation_ = name;
    if (err) *err = "Injected failure of " + name;
  }
  return fail;
}

namespace {

class FaultyFile : public DosFile {
 public:
  // Owns the inner file but only refers to the file system, which must therefore outlive every
  // file it hands out.
  FaultyFile(std::unique_ptr<DosFile> inner, FaultyFileSystem& owner, size_t recordSize)
      : inner_(std::move(inner)), owner_(owner), recordSize_(recordSize) {}

  bool seek(uint64_t record, std::string* err) override {
    return !owner_.shouldFail("seek", err) && inner_->seek(record, err);
  }
  bool read(void* buffer, size_t records, size_t* got, std::string* err) override {
    return !owner_.shouldFail("read", err) && inner_->read(buffer, records, got, err);
  }
  bool write(const void* buffer, size_t records, std::string* err) override {
    if (owner_.shouldFail("write", err)) {
      // Only byte-sized records leave a partial write: 5 bytes put down 2, a single byte none, and
      // larger records none at all. The null error pointer keeps the inner write from replacing
      // the injected message.
      if (records * recordSize_ >= 2 && recordSize_ == 1) inner_->write(buffer, records / 2, nullptr);
      return false;
    }
    return inner_->write(buffer, records, err);
  }
  bool size(uint64_t* records, std::string* err) override {
    return !owner_.shouldFail("size", err) && inner_->size(records, err);
  }
  bool attributes(FileAttributes* out, std::string* err) override {
    return !owner_.shouldFail("attributes", err) && inner_->attributes(out, err);
  }
  bool flush(std::string* err) override {
    return !owner_.shouldFail("flush", err) && inner_->flush(err);
  }
  bool close(std::string* err) override {
    // The handle is released either way, as a failed close still releases it.
    bool fail = owner_.shouldFail("close", err);
    // When the failure is injected, the inner close gets no error pointer, so the message set by
    // shouldFail stays.
    bool ok = inner_->close(fail ? nullptr : err);
    return !fail && ok;
  }

 private:
  std::unique_ptr<DosFile> inner_;
  FaultyFileSystem& owner_;
  size_t recordSize_;
};

}  // namespace

std::unique_ptr<DosFile> FaultyFileSystem::open(const std::string& path, OpenMode mode,
                                                size_t recordSize, std::string* err) {
  if (shouldFail("open", err)) return nullptr;
  auto file = inner_.open(path, mode, recordSize, err);
  if (!file) return nullptr;
  // A record size of 0 is kept as 1 in the wrapper, so a failing write on such a file also goes
  // half way.
  return std::make_unique<FaultyFile>(std::move(file), *this, recordSize == 0 ? 1 : recordSize);
}

std::unique_ptr<DosFile> FaultyFileSystem::createNew(const std::string& path,
                                                     const FileAttributes& attributes,
                                                     std::string* err) {
  if (shouldFail("create", err)) return nullptr;
  auto file = inner_.createNew(path, attributes, err);
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), *this, 1);
}

bool FaultyFileSystem::fileSize(const std::string& path, uint64_t* bytes, std::string* err) {
  return !shouldFail("fileSize", err) && inner_.fileSize(path, bytes, err);
}
bool FaultyFileSystem::remove(const std::string& path, std::string* err) {
  return !shouldFail("remove", err) && inner_.remove(path, err);
}
// The tail is one character longer than the name, so that the slash before it is checked too. For
// "pmw.ini", "/a/PMW.INI" gives "/PMW.INI" and matches, while "/a/xpmw.ini" gives "xpmw.ini" and
// does not. A bare name without a folder never matches.
bool FaultyFileSystem::drops(const std::string& to) const {
  if (dropOnto_.empty() || to.size() <= dropOnto_.size()) return false;
  const std::string tail = to.substr(to.size() - dropOnto_.size() - 1);
  return tail.front() == '/' && EqualsIgnoreCase(tail.substr(1), dropOnto_);
}

bool FaultyFileSystem::rename(const std::string& from, const std::string& to, std::string* err) {
  if (shouldFail("rename", err)) return false;
  // The removal goes straight to the inner file system, so a dropped rename still counts as one
  // operation, logged as "rename".
  return drops(to) ? inner_.remove(from, err) : inner_.rename(from, to, err);
}
bool FaultyFileSystem::getAttributes(const std::string& path, FileAttributes* out,
                                     std::string* err) {
  return !shouldFail("getAttributes", err) && inner_.getAttributes(path, out, err);
}
bool FaultyFileSystem::setAttributes(const std::string& path, const FileAttributes& attributes,
                                     std::string* err) {
  return !shouldFail("setAttributes", err) && inner_.setAttributes(path, attributes, err);
}
bool FaultyFileSystem::getStamp(const std::string& path, FileStamp* out, std::string* err) {
  return !shouldFail("getStamp", err) && inner_.getStamp(path, out, err);
}
bool FaultyFileSystem::setStamp(const std::string& path, const FileStamp& stamp,
                                std::string* err) {
  return !shouldFail("setStamp", err) && inner_.setStamp(path, stamp, err);
}
bool FaultyFileSystem::listDirectory(const std::string& dir, std::vector<std::string>* names,
                                     std::string* err) {
  return !shouldFail("listDirectory", err) && inner_.listDirectory(dir, names, err);
}

}  // namespace pmw::test
