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

}  // namespace pmw
