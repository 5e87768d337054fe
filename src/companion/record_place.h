// Which settings record holds the password pmwarden-ctl asks for.
#pragma once

#include <string>

#include "access/settings_record.h"
#include "platform/file_system.h"

namespace pmw {

// The record of the pmwarden installed beside the companion, whose windows
// set the password; on a host without the windows (the pmwarden-ctl
// package alone) the record at the end of the companion's own executable,
// `companionFile`. While a package is unpacked and not yet configured, the
// record that still holds the password: the companion's own while the
// windows' is the build's, a kept one while the companion's new program
// has the build's. Either way PMWARDEN.OLD is looked for in that folder.
RecordPlace CompanionRecordPlace(const std::string& companionFile, FileSystem& fs);

// Whether the windows program `pmwarden` is installed beside the companion
// (`companionFile`): the same test that makes its record the one the
// password is read from, so that what the companion tells of setting a
// password holds for the record it reads. A host with the pmwarden-ctl
// package alone, or a build without the windows, has none.
bool WindowsProgramBeside(const std::string& companionFile, FileSystem& fs);

// The record that holds the password in force in `programDir`, read and
// nothing else: a PMWARDEN.OLD not carried over yet (or one whose
// carry-over was cut short), else the record CompanionRecordPlace names.
// Nothing is carried over, renamed or written: pmwarden-chkpwd, which may
// read the programs but write nothing of theirs, reads it so. False with
// *file naming the file when it cannot be read.
bool ReadRecordInForce(const std::string& programDir, FileSystem& fs, SettingsRecord& record,
                       std::string* file);

}  // namespace pmw
