// An installation as a program opened it: PROGMAN.INI as lines, the
// settings and write protection as read, its groups and the choices as
// the file has them. Both programs hold one: the companion for one
// command, the windows from start-up to the end. Changing it
// (installation_change.h) updates what it holds.
#pragma once

#include <string>
#include <vector>

#include "editor/apply_settings.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"
#include "progman/progman_settings.h"

namespace pmw {

struct Installation {
  std::string windowsDir;  // ending in "/"
  IniLineStore store;
  ProgmanSettings settings;
  // Empty until scanned.
  GroupScan scan;
  EditorChoices choices;  // both lists sorted by title, as the editor shows them
  // When scanned with shapes: for each scanned group, why its file is no
  // group file ("" when it is one or could not be read).
  std::vector<std::string> groupShapes;
};

// PROGMAN.INI and its read-only attribute, as start-up reads them; the
// groups are not scanned yet. False with the host's reason.
bool ReadInstallation(FileSystem& fs, const std::string& windowsDir, Installation* out,
                      std::string* err);

// The groups (the drives from `env`) and the choices as the file has them;
// with `withShapes`, why each group's file is no group file.
void ScanInstallation(Installation& inst, FileSystem& fs, const Environment& env,
                      bool withShapes = false);

// ReadInstallation, then ScanInstallation.
bool LoadInstallation(FileSystem& fs, const Environment& env, const std::string& windowsDir,
                      Installation* out, std::string* err, bool withShapes = false);

// Whether PROGMAN.INI, or its read-only attribute, is no longer as read.
bool ChangedOnDisk(const Installation& inst, FileSystem& fs);

// What OK would write for `choices`, nothing written (PreviewChanges).
std::string PreviewOf(const Installation& inst, const EditorChoices& choices, FileSystem& fs);

}  // namespace pmw
