// The Program Manager settings the system shows and writes: Save Settings
// on Exit, the restriction keys of [Restrictions] and the write
// protection, all 0 until loaded. The restrictions are one table: each key
// is one row of kRestrictionKeys, and every list of restrictions (the
// settings, the editor's choices, a profile, the JSON) holds one value per
// row, index for index, so a new key is a new row and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pmw {

// Program Manager's restriction keys of [Restrictions], in the order in
// which they are read and added: the key as written, its upper-case form
// for lookups, its line when missing, and its highest value (the lowest
// is 0).
struct RestrictionKey {
  const char* key;
  const char* upper;
  const char* defaultLine;
  int highest;
};

inline constexpr RestrictionKey kRestrictionKeys[] = {
    {"NoRun", "NORUN", "NoRun=0", 1},
    {"NoClose", "NOCLOSE", "NoClose=0", 1},
    {"NoSaveSettings", "NOSAVESETTINGS", "NoSaveSettings=0", 1},
    {"NoFileMenu", "NOFILEMENU", "NoFileMenu=0", 1},
    {"EditLevel", "EDITLEVEL", "EditLevel=0", 4},
};
inline constexpr size_t kRestrictionCount = std::size(kRestrictionKeys);

// The row of a key, for the few places that name one (the editor's boxes
// and option buttons): looked up in the table when the program is built,
// so a name that is not a row does not build.
consteval size_t RestrictionIndex(std::string_view key) {
  for (size_t k = 0; k < kRestrictionCount; ++k)
    if (key == kRestrictionKeys[k].key) return k;
  throw "not a row of kRestrictionKeys";
}
inline constexpr size_t kNoRun = RestrictionIndex("NoRun");
inline constexpr size_t kNoClose = RestrictionIndex("NoClose");
inline constexpr size_t kNoSaveSettings = RestrictionIndex("NoSaveSettings");
inline constexpr size_t kNoFileMenu = RestrictionIndex("NoFileMenu");
inline constexpr size_t kEditLevel = RestrictionIndex("EditLevel");

// A value of restriction k as the editor and the profiles take it: 0 to
// the key's highest; anything else is 0, as the editor's boxes show it.
constexpr int ValidRestriction(size_t k, int value) {
  return value >= 0 && value <= kRestrictionKeys[k].highest ? value : 0;
}

struct ProgmanSettings {
  int16_t SaveSettings = 0;  // 1 when "Save Settings on Exit" is on
  // NoRun, NoClose, NoSaveSettings, NoFileMenu, EditLevel: one value for
  // each row of kRestrictionKeys, as PROGMAN.INI has it.
  std::array<int16_t, kRestrictionCount> Restrictions{};
  int16_t WriteProtect = 0;  // 1 when PROGMAN.INI is read-only
};

}  // namespace pmw
