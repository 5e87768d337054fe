#include "progman/groups.h"

#include <algorithm>
#include <cstring>

#include "platform/host_paths.h"
#include "platform/text.h"
#include "progman/file_shape.h"

namespace pmw {

std::string GroupTitleReader::errorTitle(const std::string& path) {
  if (KeepShapes) Shapes.emplace_back();
  ErrorCounter = static_cast<int16_t>(ErrorCounter + 1);
  return "[ERROR" + std::to_string(ErrorCounter) + "] - " + path;
}

namespace {

std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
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

std::string GroupTitleReader::ReadGroupTitle(const std::string& path) {
  // The file as the line spells it, the name looked up without regard to
  // case only when no file is so spelt (the usual case costs no lookup).
  auto spelt = speltFile(path);
  if (!spelt) return errorTitle(path);
  // Group files are opened for reading and writing like every existing file
  // the system reads as records: one that does not allow writing fails here.
  // One open serves both reads.
  FileSystem& fs = names_.files();
  std::string opened = *spelt;
  auto handle = fs.open(opened, OpenMode::ReadWrite, 1, nullptr);
  if (!handle) {
    auto file = GroupFileOf(path);
    if (!file || *file == *spelt) return errorTitle(path);
    opened = *file;
    handle = fs.open(opened, OpenMode::ReadWrite, 1, nullptr);
  }
  if (!handle) return errorTitle(path);
  char start[kTitleBufferSize] = {};
  size_t got = 0;
  if (!handle->read(start, kTitleBufferSize, &got, nullptr)) {
    handle->close(nullptr);
    return errorTitle(path);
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
    return errorTitle(path);
  }
  std::string shape;
  if (KeepShapes) {
    // A sound group file is told from what the reads saw from the title's
    // offset on; anything else is worded from the whole file, as it is.
    // Every byte seen is the file's: what was read from the title's offset
    // on. A title that ends among them needs no size to be sound.
    const char* seen = fromStart ? start + std::min(titleOffset, got) : buffer;
    const size_t seenLength = fromStart ? got - std::min(titleOffset, got) : again;
    const bool sound = got >= 24 && std::memcmp(start, "PMCC", 4) == 0 && seenLength > 0 &&
                       std::memchr(seen, '\0', seenLength);
    if (!sound) shape = WhyNoGroupFile(fs, opened);
  }
  if (!handle->close(nullptr)) return errorTitle(path);
  if (KeepShapes) Shapes.push_back(std::move(shape));
  const char* end = static_cast<const char*>(std::memchr(buffer, '\0', kMaxTitleLength));
  return std::string(buffer, end ? static_cast<size_t>(end - buffer) : kMaxTitleLength);
}

void ScanGroups(const IniLineStore& store, GroupTitleReader& reader, GroupScan& scan,
                GroupItems& srcItems, GroupItems& dstItems) {
  static const std::string kUnlocked = "GROUP";
  static const std::string kLocked = UpperCase(kLockMarker) + "GROUP";
  reader.ErrorCounter = 0;
  reader.Shapes.clear();
  scan = GroupScan{};

  long h = FindHeader(store, "[GROUPS]");
  if (h < 0) return;
  std::vector<size_t> unlocked, locked;
  // Each line is read as it is now: the mirror keeps a replaced line's old
  // text, and a prefix taken from it could reach past the real line's end.
  for (size_t i = static_cast<size_t>(h) + 1; i < store.IniLines.size(); ++i) {
    const std::string upper = UpperCase(store.IniLines[i]);
    if (upper.starts_with("[")) break;
    if (store.IniLines[i].find('=') == std::string::npos) continue;
    if (upper.starts_with(kLocked)) locked.push_back(i);
    else if (upper.starts_with(kUnlocked)) unlocked.push_back(i);
  }

  auto take = [&](size_t line, size_t prefix, GroupItems& items) {
    std::string entry = store.IniLines[line].substr(prefix);
    std::string path = entry.substr(entry.find('=') + 1);
    std::string title = reader.ReadGroupTitle(path);
    items.push_back(GroupItem{title, scan.GroupEntries.size()});
    scan.GroupEntries.push_back(std::move(entry));
    scan.GroupTitles.push_back(std::move(title));
  };
  for (size_t line : unlocked) take(line, kUnlocked.size(), srcItems);
  for (size_t line : locked) take(line, kLocked.size(), dstItems);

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
