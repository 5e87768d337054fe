#include "progman/groups.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace pmw {

std::string GroupTitleReader::errorTitle(const std::string& path) {
  ErrorCounter = static_cast<int16_t>(ErrorCounter + 1);
  return "[ERROR" + std::to_string(ErrorCounter) + "] - " + path;
}

namespace {

// Reads up to a buffer's worth from `offset` into `buffer`; bytes not read
// keep what they held.
bool readAt(FileSystem& fs, const std::string& file, uint64_t offset, char* buffer) {
  // Group files are opened for reading and writing like every existing file
  // the system reads as records: one that does not allow writing fails here.
  auto handle = fs.open(file, OpenMode::ReadWrite, 1, nullptr);
  if (!handle) return false;
  size_t got = 0;
  bool ok = handle->seek(offset, nullptr) && handle->read(buffer, kTitleBufferSize, &got, nullptr);
  return handle->close(nullptr) && ok;
}

std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::optional<std::string> GroupTitleReader::GroupFileOf(const std::string& path) {
  return drives_.hostPath(names_, trimBlanks(path), windowsDir_);
}

std::string GroupTitleReader::ReadGroupTitle(const std::string& path) {
  auto file = GroupFileOf(path);
  FileSystem& fs = names_.files();
  if (!file || !fs.exists(*file)) return errorTitle(path);

  char buffer[kTitleBufferSize] = {};
  if (!readAt(fs, *file, 0, buffer)) return errorTitle(path);
  uint16_t titleOffset = static_cast<uint16_t>(static_cast<unsigned char>(buffer[22]) |
                                               static_cast<unsigned char>(buffer[23]) << 8);
  if (!readAt(fs, *file, titleOffset, buffer)) return errorTitle(path);
  const char* end = static_cast<const char*>(std::memchr(buffer, '\0', kMaxTitleLength));
  return std::string(buffer, end ? static_cast<size_t>(end - buffer) : kMaxTitleLength);
}

void ScanGroups(const IniLineStore& store, GroupTitleReader& reader, GroupScan& scan,
                GroupItems& srcItems, GroupItems& dstItems) {
  static const std::string kUnlocked = "GROUP";
  static const std::string kLocked = UpperCase(kLockMarker) + "GROUP";
  reader.ErrorCounter = 0;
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
  std::stable_sort(items.begin(), items.end(), [](const GroupItem& a, const GroupItem& b) {
    return UpperCase(a.title) < UpperCase(b.title);
  });
}

}  // namespace pmw
