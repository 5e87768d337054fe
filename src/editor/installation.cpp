/*
 * Opens an installation in two steps and answers questions about it from what it then holds.
 * ReadInstallation fills the store and the settings; ScanInstallation needs both, since it takes
 * the choices from the settings and the groups from the store's lines. LoadInstallation runs the
 * two in that order and stops when the first fails.
 */
#include "editor/installation.h"

#include "platform/dos_paths.h"

namespace pmw {

bool ReadInstallation(FileSystem& fs, const std::string& windowsDir, Installation* out,
                      std::string* err) {
  *out = Installation{};
  out->windowsDir = windowsDir;
  return LoadProgmanIniWithAttribute(out->store, out->settings, windowsDir, fs, err);
}

void ScanInstallation(Installation& inst, FileSystem& fs, const Environment& env, bool withShapes) {
  inst.scan = GroupScan{};
  // This replaces the choices whole, with empty lists, so it must come before ScanGroups, which
  // fills those lists.
  inst.choices = ChoicesFromSettings(inst.settings);
  inst.groupShapes.clear();
  GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, inst.windowsDir), inst.windowsDir);
  reader.KeepShapes = withShapes;
  ScanGroups(inst.store, reader, inst.scan, inst.choices.use, inst.choices.lock);
  if (withShapes) inst.groupShapes = std::move(reader.Shapes);
  // Sorting is harmless to the link with the scan: each item carries its own index into
  // GroupEntries.
  SortByTitle(inst.choices.use);
  SortByTitle(inst.choices.lock);
}

bool LoadInstallation(FileSystem& fs, const Environment& env, const std::string& windowsDir,
                      Installation* out, std::string* err, bool withShapes) {
  if (!ReadInstallation(fs, windowsDir, out, err)) return false;
  ScanInstallation(*out, fs, env, withShapes);
  return true;
}

bool ChangedOnDisk(const Installation& inst, FileSystem& fs) {
  return ProgmanIniChangedOnDisk(inst.store, inst.settings.WriteProtect == 1, inst.windowsDir, fs);
}

std::string PreviewOf(const Installation& inst, const EditorChoices& choices, FileSystem& fs) {
  return PreviewChanges(inst.store, inst.scan, inst.settings, choices, inst.windowsDir, fs);
}

}  // namespace pmw
