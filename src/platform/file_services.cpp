#include "platform/file_services.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/text.h"

namespace pmw {

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string ResolveName(FileSystem& fs, const std::string& dir, const std::string& name) {
  return NameResolver(fs).resolve(dir, name);
}

std::string NameResolver::resolve(const std::string& dir, const std::string& name) {
  std::string exact = JoinPath(dir, name);
  if (fs_.exists(exact) || fs_.isDirectory(exact)) return exact;
  auto listing = listings_.find(dir);
  if (listing == listings_.end()) {
    std::vector<std::string> names;
    std::map<std::string, std::string> byUpper;
    if (fs_.listDirectory(dir, &names, nullptr)) {
      std::sort(names.begin(), names.end());
      for (const std::string& candidate : names) byUpper.emplace(UpperCase(candidate), candidate);
    }
    listing = listings_.emplace(dir, std::move(byUpper)).first;
  }
  auto found = listing->second.find(UpperCase(name));
  return found == listing->second.end() ? exact : JoinPath(dir, found->second);
}

bool ReadWholeFile(FileSystem& fs, const std::string& path, std::string* content,
                   std::string* err) {
  auto file = fs.open(path, OpenMode::ReadOnly, 1, err);
  if (!file) return false;
  content->clear();
  char chunk[65536];
  for (;;) {
    size_t got = 0;
    if (!file->read(chunk, sizeof chunk, &got, err)) return false;
    content->append(chunk, got);
    if (got < sizeof chunk) break;
  }
  return file->close(err);
}

namespace {

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string temporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folderOf(path) + "." + base + ".pmw" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

}  // namespace

bool SaveFileAtomically(FileSystem& fs, const std::string& path, const std::string& content,
                        const SaveOptions& options, std::string* err) {
  // Failures are told in terms of the file being saved, not of the
  // temporary file the user never asked for.
  auto told = [&](std::string* detail) {
    if (!err) return false;
    size_t colon = detail->rfind(": ");
    *err = "Cannot save \"" + path + "\": " +
           (colon == std::string::npos ? *detail : detail->substr(colon + 2));
    return false;
  };
  std::string detail;
  FileAttributes attributes;
  if (fs.exists(path)) {
    if (!fs.getAttributes(path, &attributes, &detail)) return told(&detail);
    if (attributes.readOnly()) {
      if (err) *err = "Cannot save \"" + path + "\": the file is read-only";
      return false;
    }
  }

  std::string temporary = temporaryNameFor(path);
  auto file = fs.createNew(temporary, attributes, &detail);
  if (!file) return told(&detail);

  bool ok = file->write(content.data(), content.size(), &detail) && file->flush(&detail);
  // The handle is released whether or not close succeeds.
  ok = file->close(ok ? &detail : nullptr) && ok;
  file.reset();
  ok = ok && (!options.stamp || fs.setStamp(temporary, *options.stamp, &detail));
  ok = ok && fs.rename(temporary, path, &detail);
  if (ok) return true;
  fs.remove(temporary, nullptr);
  return told(&detail);
}

}  // namespace pmw
