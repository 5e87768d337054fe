// The floor for pmwarden-ctl's commands: a process that starts, reads
// PROGMAN.INI and each group file once, and ends. With --lock K it also
// makes the two durable writes a lock cannot do without: the backup of
// PROGMAN.INI as it was, in PMWARDEN.BAK/, and the new PROGMAN.INI, with
// ";[PMWarden]" before K group lines (every other one from the first, as
// "Lock 1" to "Lock K" of pmw-make-demo --groups lie), so it writes as many
// bytes as the real lock.
// Usage: pmw-ctl-floor [--lock K] WINDOWS-DIR
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "floor_files.h"

int main(int argc, char** argv) {
  long lock = -1;
  if (argc == 4 && std::string(argv[1]) == "--lock") lock = std::strtol(argv[2], nullptr, 10);
  if (!(argc == 2 || (argc == 4 && lock >= 0))) {
    std::fprintf(stderr, "usage: %s [--lock K] WINDOWS-DIR\n", argv[0]);
    return 2;
  }
  const std::string windows = argv[argc - 1];
  pmw::floor::Installation inst;
  if (!pmw::floor::ReadInstallation(windows, &inst)) return 1;
  if (lock >= 0) {
    std::string written;
    written.reserve(inst.ini.size() + static_cast<size_t>(lock) * 11);
    size_t from = 0;
    long marked = 0;
    for (size_t i = 0; i < inst.groups.size() && marked < lock; i += 2, ++marked) {
      size_t at = static_cast<size_t>(inst.groups[i].data() - inst.ini.data());
      written.append(inst.ini, from, at - from);
      written += ";[PMWarden]";
      from = at;
    }
    written.append(inst.ini, from, std::string::npos);
    const std::string backups = windows + "/PMWARDEN.BAK";
    ::mkdir(backups.c_str(), 0755);
    if (!pmw::floor::WriteDurably(backups, "PROGMAN-FLOOR.INI", inst.ini) ||
        !pmw::floor::WriteDurably(windows, "PROGMAN.INI", written)) {
      std::perror("durable write");
      return 1;
    }
  }
  std::printf("%zu group files, %zu bytes\n", inst.groups.size(), inst.groupBytes);
  return 0;
}
