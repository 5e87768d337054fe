// A FileSystem that forwards to another and makes chosen operations fail,
// to show that no failure loses or mixes a file. Every operation that can
// report an error is numbered from 1 and logged by name ("open", "write",
// "rename", ...); a failing write first writes half of its bytes, as a
// full disk would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace pmw::test {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Make the n-th operation (counting from 1) fail; 0 for none.
  void failAt(int n) { failAt_ = n; }
  // Make the n-th operation of that name fail.
  void failOn(const std::string& name, int n = 1) {
    failName_ = name;
    failNameAt_ = n;
  }
  // Renames onto a file of this name (any folder, any letter case) are
  // reported done and leave that file as it was, as a mount that drops
  // what is written to it: the new file goes, the old stays.
  void dropRenamesOnto(const std::string& name) { dropOnto_ = name; }
  int operations() const { return count_; }
  const std::vector<std::string>& log() const { return log_; }
  bool injected() const { return injected_; }
  // The name of the operation that was made to fail, "" when none.
  const std::string& failedOperation() const { return failedOperation_; }

  // Counts one operation; true when it is to fail (and sets *err).
  bool shouldFail(const std::string& name, std::string* err);

  std::unique_ptr<DosFile> open(const std::string& path, OpenMode mode, size_t recordSize,
                                std::string* err) override;
  std::unique_ptr<DosFile> createNew(const std::string& path, const FileAttributes& attributes,
                                     std::string* err) override;
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool isDirectory(const std::string& path) override { return inner_.isDirectory(path); }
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
  bool makeDirectory(const std::string& dir, uint32_t mode, std::string* err) override {
    return !shouldFail("makeDirectory", err) && inner_.makeDirectory(dir, mode, err);
  }
  bool renameNoReplace(const std::string& from, const std::string& to, bool* taken,
                       std::string* err) override {
    if (taken) *taken = false;
    if (shouldFail("renameNoReplace", err)) return false;
    return drops(to) ? inner_.remove(from, err) : inner_.renameNoReplace(from, to, taken, err);
  }
  std::unique_ptr<FileLock> lockExclusive(const std::string& path, int waitMilliseconds,
                                          std::string* err, bool* heldByAnother = nullptr) override {
    if (heldByAnother) *heldByAnother = false;
    if (shouldFail("lockExclusive", err)) return nullptr;
    return inner_.lockExclusive(path, waitMilliseconds, err, heldByAnother);
  }
  std::string finalTarget(const std::string& path) override { return inner_.finalTarget(path); }
  void copyExtendedAttributes(const std::string& from, const std::string& to) override {
    inner_.copyExtendedAttributes(from, to);
  }
  bool syncFolder(const std::string& dir, std::string* err) override {
    return !shouldFail("syncFolder", err) && inner_.syncFolder(dir, err);
  }

 private:
  bool drops(const std::string& to) const;

  FileSystem& inner_;
  std::string dropOnto_;
  int failAt_ = 0;
  std::string failName_;
  int failNameAt_ = 0;
  int count_ = 0;
  std::vector<std::string> log_;
  bool injected_ = false;
  std::string failedOperation_;
};

}  // namespace pmw::test
