// The Program Manager settings the system shows and writes: seven signed
// 16-bit values, all 0 until loaded.
#pragma once

#include <cstdint>

namespace pmw {

struct ProgmanSettings {
  int16_t SaveSettings = 0;  // 1 when "Save Settings on Exit" is on
  int16_t NoRun = 0;
  int16_t NoClose = 0;
  int16_t NoSaveSettings = 0;
  int16_t NoFileMenu = 0;
  int16_t EditLevel = 0;
  int16_t WriteProtect = 0;  // 1 when PROGMAN.INI is read-only
};

// Program Manager's five restriction keys of [Restrictions], in the order
// in which they are read and added: the key as written, its upper-case
// form for lookups, its line when missing, its field, and its highest value.
struct RestrictionKey {
  const char* key;
  const char* upper;
  const char* defaultLine;
  int16_t ProgmanSettings::*field;
  int highest;
};

inline constexpr RestrictionKey kRestrictionKeys[] = {
    {"NoRun", "NORUN", "NoRun=0", &ProgmanSettings::NoRun, 1},
    {"NoClose", "NOCLOSE", "NoClose=0", &ProgmanSettings::NoClose, 1},
    {"NoSaveSettings", "NOSAVESETTINGS", "NoSaveSettings=0", &ProgmanSettings::NoSaveSettings, 1},
    {"NoFileMenu", "NOFILEMENU", "NoFileMenu=0", &ProgmanSettings::NoFileMenu, 1},
    {"EditLevel", "EDITLEVEL", "EditLevel=0", &ProgmanSettings::EditLevel, 4},
};

}  // namespace pmw
