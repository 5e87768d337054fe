#include "progman/groups.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/host_paths.h"
#include "platform/profile_string.h"
#include "platform/text.h"
#include "progman/file_shape.h"

namespace pmw {

std::string GroupTitleReader::errorTitle(const std::string& path) {
  if (KeepShapes) Shapes.emplace_back();
  ErrorCounter = static_cast<int16_t>(ErrorCounter + 1);
  return "[ERROR" + std::to_string(ErrorCounter) + "] - " + path;
}

namespace {

// Blanks and tabs around a value are no part of it, as the profile
// service reads values.
std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::optional<std::string> GroupTitleReader::GroupFileOf(const std::string& path) {
  return drives_.hostPath(names_, trimBlanks(path), windowsDir_);
}

std::optional<std::string> GroupTitleReader::speltFile(const std::string& path) {
  const std::string trimmed = trimBlanks(path);
  size_t cut = trimmed.find_last_of("\\/");
  cut = cut != std::string::npos                           ? cut + 1
        : trimmed.size() >= 2 && trimmed[1] == ':'          ? 2
                                                            : 0;
  const std::string name = trimmed.substr(cut);
  // A last name that moves through folders is no file name: the path is
  // worked out whole.
  if (name.empty() || name == "." || name == "..")
    return drives_.hostPath(names_, trimmed, windowsDir_, false);
  const std::string folderPath = trimmed.substr(0, cut);
  auto folder = folders_.find(folderPath);
  if (folder == folders_.end())
    folder = folders_.emplace(folderPath, drives_.hostPath(names_, folderPath, windowsDir_)).first;
  if (!folder->second) return std::nullopt;
  return JoinPath(*folder->second, name);
}

// Whether the file opened, and when it was read and closed, its title and
// (when asked for) why it is no group file.
struct GroupFileRead {
  bool opened = false;
  bool read = false;
  std::string title;
  std::string shape;
};

namespace {

GroupFileRead readTitleAt(FileSystem& fs, const std::string& hostPath, bool keepShape) {
  GroupFileRead out;
  // Opened for reading only, and read-only files with it: nothing of a
  // group file is ever written, and administrators make the files of
  // shared groups read-only (or serve them from a read-only mount), which
  // Program Manager shows as groups that cannot be changed. A name that
  // is no regular file is refused before it is opened. One open serves
  // both reads.
  auto handle = fs.open(hostPath, OpenMode::ReadOnly, 1, nullptr);
  if (!handle) return out;
  out.opened = true;
  char start[kTitleBufferSize] = {};
  size_t got = 0;
  if (!handle->read(start, kTitleBufferSize, &got, nullptr)) {
    handle->close(nullptr);
    return out;
  }
  const size_t titleOffset = static_cast<uint16_t>(static_cast<unsigned char>(start[22]) |
                                                   static_cast<unsigned char>(start[23]) << 8);
  // The second read, from the title's offset, into the same buffer: bytes
  // it does not reach keep what the first put there. When the first read
  // holds the whole file, or the title's bytes, it needs no second.
  char buffer[kTitleBufferSize];
  std::memcpy(buffer, start, kTitleBufferSize);
  const bool fromStart = got < kTitleBufferSize || titleOffset + kMaxTitleLength <= got;
  size_t again = 0;
  if (fromStart) {
    if (titleOffset < got) std::memcpy(buffer, start + titleOffset, got - titleOffset);
  } else if (!handle->seek(titleOffset, nullptr) ||
             !handle->read(buffer, kTitleBufferSize, &again, nullptr)) {
    handle->close(nullptr);
    return out;
  }
  if (keepShape) {
    // A sound group file is told from what the reads saw from the title's
    // offset on: a title that ends among them needs no size to be sound.
    const char* seen = fromStart ? start + std::min(titleOffset, got) : buffer;
    size_t seenLength = fromStart ? got - std::min(titleOffset, got) : again;
    const bool sound = got >= 24 && std::memcmp(start, "PMCC", 4) == 0 && seenLength > 0 &&
                       std::memchr(seen, '\0', seenLength);
    if (!sound) {
      // Anything else is worded from the file's size and as many bytes
      // from the title's offset as a title may take, never more: a huge
      // file is not read to its end.
      uint64_t size = 0;
      char more[kTitleBufferSize];
      if (!handle->size(&size, nullptr)) size = got;
      if (fromStart && got == kTitleBufferSize && titleOffset < size && got >= 24) {
        if (handle->seek(titleOffset, nullptr) && handle->read(more, kTitleBufferSize, &seenLength, nullptr))
          seen = more;
        else
          seenLength = 0;
      }
      out.shape = WhyNoGroupFileFrom(std::string_view(start, got), size, std::string_view(seen, seenLength));
    }
  }
  if (!handle->close(nullptr)) return out;
  out.read = true;
  const char* end = static_cast<const char*>(std::memchr(buffer, '\0', kMaxTitleLength));
  out.title.assign(buffer, end ? static_cast<size_t>(end - buffer) : kMaxTitleLength);
  return out;
}

// Calls work(i) for every i below n, on up to kReadThreads threads when
// there are enough to share; each i once.
constexpr size_t kReadThreads = 4;
constexpr size_t kReadsPerThread = 64;

template <typename Work>
void forEachIndex(size_t n, bool parallel, const Work& work) {
  const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
  const size_t threads = parallel ? std::min({kReadThreads, hardware, n / kReadsPerThread}) : 1;
  if (threads <= 1) {
    for (size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  // What one of them throws (memory run out) stops the handing out and
  // reaches the caller, once every thread is back, as it would unshared.
  std::mutex failing;
  std::exception_ptr failure;
  auto share = [&] {
    constexpr size_t kBatch = 16;
    try {
      for (size_t from; (from = next.fetch_add(kBatch)) < n;)
        for (size_t i = from; i < std::min(n, from + kBatch); ++i) work(i);
    } catch (...) {
      next = n;
      std::lock_guard<std::mutex> hold(failing);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(share);
  } catch (const std::system_error&) {
    // No more threads to be had (a process limit): the ones there are,
    // and this one, share out what is left.
  }
  share();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string GroupTitleReader::titleFrom(const std::string& path, GroupFileRead&& read) {
  Unread.push_back(!read.read);
  if (!read.read) return errorTitle(path);
  if (KeepShapes) Shapes.push_back(std::move(read.shape));
  return std::move(read.title);
}

std::string GroupTitleReader::ReadGroupTitle(const std::string& path) {
  return std::move(ReadGroupTitles({path}).front());
}

std::vector<std::string> GroupTitleReader::ReadGroupTitles(const std::vector<std::string>& paths) {
  if (!ReadsTitles) return std::vector<std::string>(paths.size());
  // The names are worked out here, the files read on several threads where
  // the file system allows it, and what the reads gave taken in order, so
  // the titles, their error numbers and the shapes are those of reading
  // one path after another.
  FileSystem& fs = names_.files();
  const bool parallel = fs.readsInParallel();
  std::vector<std::optional<std::string>> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) files.push_back(speltFile(path));
  // A file that several lines name is read once, for the first of them.
  std::vector<size_t> first(paths.size());
  {
    std::unordered_map<std::string_view, size_t> named;
    for (size_t i = 0; i < paths.size(); ++i)
      first[i] = files[i] ? named.emplace(*files[i], i).first->second : i;
  }
  std::vector<GroupFileRead> reads(paths.size());
  forEachIndex(paths.size(), parallel, [&](size_t i) {
    if (files[i] && first[i] == i) reads[i] = readTitleAt(fs, *files[i], KeepShapes);
  });
  // The file as the line spells it first; the name looked up without
  // regard to case only where no file is so spelt (the usual case costs no
  // lookup), and those read in turn.
  std::vector<size_t> again;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!files[i] || first[i] != i || reads[i].opened) continue;
    auto file = GroupFileOf(paths[i]);
    if (!file || *file == *files[i]) continue;
    files[i] = std::move(file);
    again.push_back(i);
  }
  forEachIndex(again.size(), parallel, [&](size_t k) {
    reads[again[k]] = readTitleAt(fs, *files[again[k]], KeepShapes);
  });
  for (size_t i = 0; i < paths.size(); ++i)
    if (first[i] != i) reads[i] = reads[first[i]];
  std::vector<std::string> titles;
  titles.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) titles.push_back(titleFrom(paths[i], std::move(reads[i])));
  return titles;
}

namespace {

// How a line of [GROUPS] reads: the group line of a group, a line whose
// key begins with "Group" but that no Program Manager loads as a group,
// or anything else.
enum class GroupKey { Group, NoGroup, Other };

// Program Manager loads group N from the key it spells "Group%d": a line
// is a group's when its key (ProfileKeyOf) is "Group" and a number so
// spelt. The entry is the text behind the key's "Group" ("3=C:\X.GRP",
// blanks before the "=" kept, blanks before the key not).
GroupKey groupKeyOf(std::string_view text, std::string_view* entry) {
  std::string_view key;
  if (!ProfileKeyOf(text, &key) || key.size() < 5 || !EqualsIgnoreCase(key.substr(0, 5), "GROUP"))
    return GroupKey::Other;
  std::string_view number = key.substr(5);
  const bool spelt = !number.empty() && number.size() <= 9 &&
                     std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                     (number.front() != '0' || number.size() == 1);
  if (!spelt) return GroupKey::NoGroup;
  *entry = text.substr(static_cast<size_t>(key.data() - text.data()) + 5);
  return GroupKey::Group;
}

}  // namespace

void ScanGroups(const IniLineStore& store, GroupTitleReader& reader, GroupScan& scan,
                GroupItems& srcItems, GroupItems& dstItems) {
  reader.ErrorCounter = 0;
  reader.Shapes.clear();
  reader.Unread.clear();
  scan = GroupScan{};

  long h = FindHeader(store, "[GROUPS]");
  if (h < 0) return;
  std::vector<size_t> unlocked, locked;
  std::vector<std::string_view> unlockedEntries, lockedEntries;
  const std::string_view marker = kLockMarker;
  // Each line is read as it is now: the mirror keeps a replaced line's old
  // text, and a prefix taken from it could reach past the real line's end.
  for (size_t i = static_cast<size_t>(h) + 1; i < store.IniLines.size(); ++i) {
    std::string_view line = store.IniLines[i];
    if (std::string_view name; ProfileSectionOf(line, &name)) break;
    // The marker is the group machinery's own: behind it stands the line
    // as it read before it was locked.
    const bool marked = line.size() >= marker.size() && EqualsIgnoreCase(line.substr(0, marker.size()), marker);
    std::string_view entry;
    switch (groupKeyOf(marked ? line.substr(marker.size()) : line, &entry)) {
      case GroupKey::Group:
        (marked ? locked : unlocked).push_back(i);
        (marked ? lockedEntries : unlockedEntries).push_back(entry);
        break;
      case GroupKey::NoGroup:
        scan.noGroupLines.push_back(i);
        break;
      case GroupKey::Other:
        break;
    }
  }

  // Unlocked groups first, then locked, each in the order of the file.
  std::vector<std::string> paths;
  paths.reserve(unlocked.size() + locked.size());
  scan.GroupEntries.reserve(unlocked.size() + locked.size());
  for (const std::vector<std::string_view>* entries : {&unlockedEntries, &lockedEntries})
    for (std::string_view entry : *entries) {
      paths.emplace_back(entry.substr(entry.find('=') + 1));
      scan.GroupEntries.emplace_back(entry);
    }
  scan.GroupTitles = reader.ReadGroupTitles(paths);
  scan.unreadable = reader.Unread;
  scan.unreadable.resize(scan.GroupTitles.size());
  srcItems.reserve(srcItems.size() + unlocked.size());
  dstItems.reserve(dstItems.size() + locked.size());
  for (size_t i = 0; i < scan.GroupTitles.size(); ++i)
    (i < unlocked.size() ? srcItems : dstItems).push_back(GroupItem{scan.GroupTitles[i], i});

  scan.groupLines = unlocked;
  scan.groupLines.insert(scan.groupLines.end(), locked.begin(), locked.end());
  std::sort(scan.groupLines.begin(), scan.groupLines.end());
}

bool WriteGroupLines(IniLineStore& store, const GroupScan& scan, const GroupItems& srcItems,
                     const GroupItems& dstItems) {
  const size_t n = scan.GroupEntries.size();
  if (srcItems.size() + dstItems.size() != n || scan.groupLines.size() != n) return false;
  std::vector<bool> seen(n, false);
  for (const GroupItems* items : {&srcItems, &dstItems})
    for (const GroupItem& item : *items) {
      if (item.entry >= n || seen[item.entry]) return false;
      seen[item.entry] = true;
    }
  for (size_t line : scan.groupLines)
    if (line >= store.IniLines.size()) return false;

  size_t next = 0;
  for (const GroupItem& item : srcItems)
    store.IniLines[scan.groupLines[next++]] = "Group" + scan.GroupEntries[item.entry];
  for (const GroupItem& item : dstItems)
    store.IniLines[scan.groupLines[next++]] =
        std::string(kLockMarker) + "Group" + scan.GroupEntries[item.entry];
  return true;
}

void SortByTitle(GroupItems& items) {
  // A list already in order (one that only lost items, or that was sorted
  // and saved so) is left as it is, which is what a stable sort makes of it.
  auto before = [](const GroupItem& a, const GroupItem& b) {
    const size_t common = std::min(a.title.size(), b.title.size());
    for (size_t i = 0; i < common; ++i) {
      const unsigned char x = UpperByte(a.title[i]), y = UpperByte(b.title[i]);
      if (x != y) return x < y;
    }
    return a.title.size() < b.title.size();
  };
  if (std::is_sorted(items.begin(), items.end(), before)) return;
  // Each title put in upper case once, not at every comparison, and the
  // sort moves numbers, not titles.
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const GroupItem& item : items) keys.push_back(UpperCase(item.title));
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  GroupItems sorted;
  sorted.reserve(items.size());
  for (size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace pmw
