// The program groups of PROGMAN.INI's [GROUPS] section and the lock marker:
// a locked group's line is a comment, ";[PMWarden]Group3=C:\WINDOWS\X.GRP",
// which Program Manager ignores. The scan sorts the groups into the two
// lists of the lock editor; the rewrite puts each group's line back with
// the marker its list calls for, in the places group lines held before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/file_services.h"
#include "progman/ini_lines.h"

namespace pmw {

constexpr const char kLockMarker[] = ";[PMWarden]";
constexpr size_t kTitleBufferSize = 597;
constexpr size_t kMaxTitleLength = 254;

// One item of a group list: the title shown, and the group's own entry
// (its index in GroupEntries), which stays with the item wherever it moves,
// so groups with equal titles never take each other's lines.
struct GroupItem {
  std::string title;
  size_t entry = 0;
};
using GroupItems = std::vector<GroupItem>;

struct GroupScan {
  std::vector<std::string> GroupEntries;  // "N=path", as read, without prefix
  std::vector<std::string> GroupTitles;   // index for index with GroupEntries
  std::vector<size_t> groupLines;         // every line that held a group, ascending
  // Lines whose key begins with "Group" but names no group that Program
  // Manager loads ("Group01=", "GroupA="): kept as they are, and told.
  std::vector<size_t> noGroupLines;
  // Index for index with GroupEntries: the group file could not be read.
  std::vector<bool> unreadable;
};

// What one open of a group file gave (the reader's own detail).
struct GroupFileRead;

// Reads group titles from group files. The path is a DOS path from the
// entry; failures are numbered by ErrorCounter, so two unreadable files
// still get two different titles.
class GroupTitleReader {
 public:
  GroupTitleReader(FileSystem& fs, DriveMap drives, std::string windowsDir)
      : names_(fs), drives_(std::move(drives)), windowsDir_(std::move(windowsDir)) {}

  std::string ReadGroupTitle(const std::string& path);
  // ReadGroupTitle for each path, in order, as if one after another.
  std::vector<std::string> ReadGroupTitles(const std::vector<std::string>& paths);
  // The host file a group line's path names, when its drive is mapped.
  std::optional<std::string> GroupFileOf(const std::string& path);
  int16_t ErrorCounter = 0;
  // When set, each ReadGroupTitle also tells, in Shapes, why the file is no
  // group file ("" when it is one, or when it could not be read), from the
  // same read: a check of thousands of groups reads each file once.
  bool KeepShapes = false;
  std::vector<std::string> Shapes;
  // When cleared, no file is read and every title is "": for a reader of
  // the group lines alone (which groups are locked), as a change's check
  // of what it wrote is.
  bool ReadsTitles = true;
  // For each title read, whether its file could not be read (its title
  // is then "[ERRORn] - path", which a group may also be titled).
  std::vector<bool> Unread;

 private:
  std::string errorTitle(const std::string& path);
  // The title from what the read of the path's file gave, or its error
  // title.
  std::string titleFrom(const std::string& path, GroupFileRead&& read);
  // The host file a group line's path names with its last name as spelt:
  // the folder resolved once for all the groups in it.
  std::optional<std::string> speltFile(const std::string& path);
  std::unordered_map<std::string, std::optional<std::string>> folders_;
  NameResolver names_;
  DriveMap drives_;
  std::string windowsDir_;
};

// Finds every group line of the [GROUPS] section, of either kind, up to the
// next section header: a line whose key, as Program Manager reads keys, is
// "Group" and a number ("  group3 = C:\X.GRP" is group 3), or such a line
// behind the lock marker; fills `scan` and appends the unlocked groups to
// `srcItems` and the locked ones to `dstItems` (each in the order of the
// file, unlocked before locked in GroupEntries).
void ScanGroups(const IniLineStore& store, GroupTitleReader& reader, GroupScan& scan,
                GroupItems& srcItems, GroupItems& dstItems);

// Rewrites the group lines of IniLines from the two lists: first every
// group to use, then every group to lock, each in list order, into the
// lines that held group lines, so no other line of the section is touched.
// The lists must together hold every scanned group exactly once; otherwise
// nothing is written and the result is false.
bool WriteGroupLines(IniLineStore& store, const GroupScan& scan, const GroupItems& srcItems,
                     const GroupItems& dstItems);

// Orders items as a sorted list box does: by title without regard to case,
// equal titles keeping their order.
void SortByTitle(GroupItems& items);

}  // namespace pmw
