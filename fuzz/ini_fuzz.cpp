// libFuzzer target: any bytes as PROGMAN.INI go through the reading rules,
// every lookup, a group scan and a rewrite, and a save image, without
// crashing and with the two line lists index for index.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IniLineStore store;
  store.IniLines = SplitIniText(text);
  for (const std::string& l : store.IniLines) {
    if (l.size() > kMaxLineLength) std::abort();
    store.IniLinesUpper.push_back(UpperCase(l));
  }
  for (const char* key : {"NORUN", "NOCLOSE", "NOSAVESETTINGS", "NOFILEMENU", "EDITLEVEL"})
    ReadKeyValue(store, "[RESTRICTIONS]", key);
  FindNumberedKeyLine(store, "[GROUPS]", "GROUP");
  SetRestrictionLine(store, "NoRun", 1);

  HostFileSystem fs;
  GroupTitleReader reader(fs, DriveMap{}, "/nonexistent/");
  GroupScan scan;
  GroupItems src, dst;
  ScanGroups(store, reader, scan, src, dst);
  if (scan.GroupEntries.size() != src.size() + dst.size()) std::abort();
  if (!dst.empty()) src.push_back(dst.back()), dst.pop_back();
  if (!WriteGroupLines(store, scan, src, dst)) std::abort();
  if (store.IniLines.size() != store.IniLinesUpper.size()) std::abort();
  JoinIniLines(store.IniLines);
  return 0;
}
