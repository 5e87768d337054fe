// libFuzzer target: any bytes as PROGMAN.INI, loaded as start-up loads it,
// then key lookups, restriction writes, group scans and rewrites (with the
// Order= line), profile
// writes and save images in any order the input chooses. Nothing may crash,
// the two line lists stay index for index, and a scan's lists can always be
// written back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz/scratch.h"
#include "platform/profile_string.h"
#include "platform/text.h"
#include "progman/group_order.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"
#include "support/fakes.h"

using pmw::fuzz::Check;

// Each run starts from a fresh store, loaded from a file rewritten with this input, so a failing
// input replays on its own, while the operations within a run build on each other's changes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  FuzzedDataProvider in(data, size);
  std::vector<uint8_t> ops;
  // The provider takes integers from the end of the data, so the last byte gives the count and the
  // bytes before it the operations, read backwards. What is left at the front is the INI text.
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 12); n > 0; --n)
    ops.push_back(in.ConsumeIntegral<uint8_t>());
  std::string text = in.ConsumeRemainingBytesAsString();

  static const std::string windowsDir = fuzz::ScratchDir() + "/WINDOWS/";
  fuzz::WriteFile(windowsDir + "PROGMAN.INI", text);
  HostFileSystem fs;
  IniLineStore store;
  ProgmanSettings settings;
  Check(LoadProgmanIni(store, settings, windowsDir, fs));
  Check(settings.SaveSettings == 0 || settings.SaveSettings == 1);

  static const char* const kSections[] = {"[SETTINGS]", "[RESTRICTIONS]", "[GROUPS]"};
  static const char* const kKeys[] = {"NoRun", "NoClose", "NoSaveSettings", "NoFileMenu",
                                      "EditLevel", "SaveSettings"};
  GroupTitleReader reader(fs, DriveMap{}, windowsDir);
  GroupScan scan;
  GroupItems use, lock;
  bool scanned = false;
  for (uint8_t op : ops) {
    // One byte picks everything: 66 gives operation 66 % 6 = 0, section 8 % 3 = 2, [GROUPS], and
    // key 2 % 6 = 2, NoSaveSettings.
    const char* section = kSections[(op >> 3) % 3];
    const char* key = kKeys[(op >> 5) % 6];
    switch (op % 6) {
      case 0:
        ReadKeyValue(store, section, UpperCase(key));
        FindKeyText(store, section, UpperCase(key));
        break;
      case 1:
        // The value can be negative: op 1 writes -127 to NoRun.
        SetRestrictionLine(store, key, static_cast<int>(op) - 128);
        break;
      case 2:
        // Emptied first, so that items of an earlier scan cannot count in the sum checked below.
        use.clear();
        lock.clear();
        ScanGroups(store, reader, scan, use, lock);
        Check(scan.GroupEntries.size() == use.size() + lock.size());
        Check(scan.GroupTitles.size() == scan.GroupEntries.size());
        scanned = true;
        break;
      case 3:
        // A rewrite needs the lists of a scan. That scan may be older than restriction writes made
        // since.
        if (!scanned) break;
        // Moves one group between the lists, keeping their total: 69 has bit 0x40 and locks the
        // first usable group, 3 frees the last locked one.
        if (!use.empty() && (op & 0x40)) {
          lock.push_back(use.front());
          use.erase(use.begin());
        } else if (!lock.empty()) {
          use.push_back(lock.back());
          lock.pop_back();
        }
        // A freed group was added at the end, out of title order.
        SortByTitle(use);
        Check(WriteGroupLines(store, scan, use, lock));
        WriteOrderLine(store, scan, use, lock);
        break;
      case 4:
        FindKeyText(store, "[SETTINGS]", (op & 8) ? "ORDER" : "STARTUP");
        break;
      case 5: {
        // Works on a copy, so the profile write leaves the store as it was.
        std::string image = JoinIniLines(store.IniLines);
        std::vector<std::string> again = SplitIniText(image);
        Check(again.size() == store.IniLines.size());
        SetProfileString(image, "SETTINGS", "SaveSettings", "0");
        break;
      }
    }
    Check(store.IniLines.size() == store.IniLinesUpper.size());
  }
  return 0;
}
