// Which settings record holds the password pmwarden-ctl asks for.
#pragma once

#include <string>

#include "access/settings_record.h"
#include "platform/file_system.h"

namespace pmw {

// The record of the pmwarden installed beside the companion, whose windows
// set the password; on a host without the windows (the pmwarden-ctl
// package alone) the record at the end of the companion's own executable,
// `companionFile`. Either way PMWARDEN.OLD is looked for in that folder.
RecordPlace CompanionRecordPlace(const std::string& companionFile, FileSystem& fs);

}  // namespace pmw
