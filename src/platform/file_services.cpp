#include "platform/file_services.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "platform/text.h"

namespace pmw {

std::string ResolveName(FileSystem& fs, const std::string& dir, const std::string& name) {
  return NameResolver(fs).resolve(dir, name);
}

std::string NameResolver::resolve(const std::string& dir, const std::string& name) {
  std::string key = dir + '\0' + name;
  if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
  return resolved_[key] = lookUp(dir, name);
}

std::string NameResolver::lookUp(const std::string& dir, const std::string& name) {
  std::string exact = JoinPath(dir, name);
  if (fs_.exists(exact) || fs_.isDirectory(exact)) return exact;
  auto listing = listings_.find(dir);
  if (listing == listings_.end()) {
    Listing fresh;
    fs_.listDirectory(dir, &fresh.names, nullptr);
    listing = listings_.emplace(dir, std::move(fresh)).first;
  }
  Listing& l = listing->second;
  const std::string upper = UpperCase(name);
  // Of the entries of that name, the first in byte order. One name is
  // looked for in one pass; a folder asked for again is indexed once.
  const std::string* best = nullptr;
  if (++l.lookups == 1) {
    for (const std::string& candidate : l.names)
      if ((!best || candidate < *best) && UpperCase(candidate) == upper) best = &candidate;
  } else {
    if (l.byUpper.empty())
      for (const std::string& candidate : l.names) {
        auto [it, fresh] = l.byUpper.emplace(UpperCase(candidate), &candidate);
        if (!fresh && candidate < *it->second) it->second = &candidate;
      }
    if (auto found = l.byUpper.find(upper); found != l.byUpper.end()) best = found->second;
  }
  return best ? JoinPath(dir, *best) : exact;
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
    if (content->size() + got > kLargestWholeFile) {
      if (err)
        *err = "Cannot read \"" + path + "\": it is larger than " +
               std::to_string(kLargestWholeFile >> 20) + " MB, far too large for what it should be";
      return false;
    }
    content->append(chunk, got);
    if (got < sizeof chunk) break;
  }
  return file->close(err);
}

namespace {

std::string temporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return FolderOf(path) + "." + base + ".pmw" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

}  // namespace

namespace {

// The process id in a temporary file's name ".NAME.pmw<pid>-<n>", with
// `prefix` the part up to "pmw"; 0 when the name is none of ours.
pid_t leftoverOwner(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return 0;
  std::string rest = name.substr(prefix.size());
  size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 10 || dash + 1 == rest.size() ||
      rest.find_first_not_of("0123456789-") != std::string::npos ||
      rest.find('-', dash + 1) != std::string::npos)
    return 0;
  long long number = std::stoll(rest.substr(0, dash));
  return number > 2147483647 ? 0 : static_cast<pid_t>(number);
}

bool processIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The name of a temporary file of a save of `path`: ".NAME.pmw".
std::string leftoverPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  return "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".pmw";
}

// Removes what saves of `path` by processes that are gone left beside it
// (RemoveEveryLeftoverOf removes them all, for a holder of the lock).
void removeLeftoversOfGone(FileSystem& fs, const std::string& path) {
  std::string folder = FolderOf(path);
  const std::string prefix = leftoverPrefix(path);
  std::vector<std::string> names;
  if (!fs.listDirectory(folder.empty() ? "." : folder, &names, nullptr)) return;
  for (const std::string& name : names) {
    pid_t owner = leftoverOwner(name, prefix);
    if (owner > 0 && processIsGone(owner)) fs.remove(folder + name, nullptr);
  }
}

// Removes the temporary files of saves of any file in `folder`.
void removeLeftoversIn(FileSystem& fs, const std::string& folder, bool anyProcess) {
  std::vector<std::string> names;
  if (!fs.listDirectory(folder.empty() ? "." : folder, &names, nullptr)) return;
  for (const std::string& name : names) {
    if (name.size() < 2 || name[0] != '.') continue;
    size_t mark = name.rfind(".pmw");
    if (mark == std::string::npos || mark == 0) continue;
    pid_t owner = leftoverOwner(name, name.substr(0, mark + 4));
    if (owner > 0 && (anyProcess || processIsGone(owner))) fs.remove(JoinPath(folder, name), nullptr);
  }
}

}  // namespace

void RemoveSaveLeftovers(FileSystem& fs, const std::string& folder) {
  removeLeftoversIn(fs, folder, false);
}

void RemoveEveryLeftoverOf(FileSystem& fs, const std::string& path) {
  RemoveEveryLeftoverOf(fs, std::vector<std::string>{path});
}

void RemoveEveryLeftoverOf(FileSystem& fs, const std::vector<std::string>& paths) {
  // Each folder listed once, however many of the files lie in it: a
  // Windows directory may hold thousands of group files.
  std::map<std::string, std::vector<std::string>> prefixesIn;
  for (const std::string& path : paths) {
    const std::string target = fs.finalTarget(path);
    prefixesIn[FolderOf(target)].push_back(leftoverPrefix(target));
  }
  for (const auto& [folder, prefixes] : prefixesIn) {
    std::vector<std::string> names;
    if (!fs.listDirectory(folder.empty() ? "." : folder, &names, nullptr)) continue;
    for (const std::string& name : names)
      for (const std::string& prefix : prefixes)
        if (leftoverOwner(name, prefix) > 0) {
          fs.remove(folder + name, nullptr);
          break;
        }
  }
}

void RemoveEveryLeftoverIn(FileSystem& fs, const std::string& folder) {
  removeLeftoversIn(fs, folder, true);
}

bool SaveFileAtomically(FileSystem& fs, const std::string& linkOrPath, const std::string& content,
                        const SaveOptions& options, std::string* err) {
  // Through a symbolic link the file it names is replaced, beside itself;
  // the link stays a link.
  const std::string path = fs.finalTarget(linkOrPath);
  if (!options.leftoversRemoved) removeLeftoversOfGone(fs, path);
  // Failures are told in terms of the file being saved, not of the
  // temporary file the user never asked for.
  auto told = [&](std::string* detail) {
    if (!err) return false;
    size_t colon = detail->rfind(": ");
    *err = "Cannot save \"" + linkOrPath + "\": " +
           (colon == std::string::npos ? *detail : detail->substr(colon + 2));
    return false;
  };
  std::string detail;
  FileAttributes attributes = options.newFileAttributes.value_or(FileAttributes{});
  if (options.createOnly && fs.exists(path)) {
    if (options.nameTaken) *options.nameTaken = true;
    if (err) *err = "Cannot save \"" + linkOrPath + "\": " + std::strerror(EEXIST);
    return false;
  }
  if (fs.exists(path)) {
    // Only a regular file is replaced: never a device or a pipe.
    auto existing = fs.open(path, OpenMode::ReadOnly, 1, &detail);
    if (!existing) return told(&detail);
    existing->close(nullptr);
    if (!fs.getAttributes(path, &attributes, &detail)) return told(&detail);
    if (attributes.readOnly() && !options.readOnly) {
      if (err) *err = "Cannot save \"" + path + "\": the file is read-only";
      return false;
    }
  }

  if (options.readOnly)
    attributes = *options.readOnly ? attributes.withReadOnly() : attributes.withoutReadOnly();
  std::string temporary = temporaryNameFor(path);
  // A file to be read-only takes the old one's extended attributes while
  // it is still writable: an ordinary account may not set them on a file
  // it cannot write. It is made read-only before it takes the old one's
  // place.
  const bool keepsAttributes = attributes.readOnly() && fs.exists(path);
  auto file = fs.createNew(temporary, keepsAttributes ? attributes.withoutReadOnly() : attributes,
                           &detail);
  if (!file) return told(&detail);

  bool ok = file->write(content.data(), content.size(), &detail) && file->flush(&detail);
  // The handle is released whether or not close succeeds.
  ok = file->close(ok ? &detail : nullptr) && ok;
  file.reset();
  ok = ok && (!options.stamp || fs.setStamp(temporary, *options.stamp, &detail));
  if (ok && fs.exists(path)) fs.copyExtendedAttributes(path, temporary);
  ok = ok && (!keepsAttributes || fs.setAttributes(temporary, attributes, &detail));
  if (options.createOnly) {
    bool taken = false;
    ok = ok && fs.renameNoReplace(temporary, path, &taken, &detail);
    if (taken && options.nameTaken) *options.nameTaken = true;
  } else {
    ok = ok && fs.rename(temporary, path, &detail);
  }
  if (!ok) {
    fs.remove(temporary, nullptr);
    return told(&detail);
  }
  // The rename itself must reach the disk, or a power cut could bring the
  // old file back after the save was reported done. Should the folder
  // refuse (a failing disk), the new file is in place all the same, and a
  // reported failure always means the old file is: so it is not told.
  if (options.folderSyncedNext) return true;
  std::string folder = FolderOf(path);
  fs.syncFolder(folder.empty() ? "." : folder, nullptr);
  return true;
}

}  // namespace pmw
