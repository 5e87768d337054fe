// Routines built on a FileSystem that every subsystem shares: DOS-style
// case-insensitive names, whole-file reads, and the one safe save routine
// through which every whole file the system writes goes.
#pragma once

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace pmw {

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(const std::string& dir, const std::string& name);

// The host path of `name` inside `dir`: an exact match first, else the
// first entry (in byte order) equal without regard to ASCII case, else the
// name as spelled (for a file that is still to be created).
std::string ResolveName(FileSystem& fs, const std::string& dir, const std::string& name);

bool ReadWholeFile(FileSystem& fs, const std::string& path, std::string* content,
                   std::string* err);

struct SaveOptions {
  // Give the new file this date and time stamp before it takes the old
  // one's place (used when a patched file must keep its old stamp).
  std::optional<FileStamp> stamp;
};

// Replaces `path` with `content` without ever truncating the only copy: a
// temporary file beside it is written, flushed and renamed over it, with
// the old file's mode and owner. A read-only file is refused, as DOS
// refuses to write it. After any failure the old file is unchanged and the
// temporary file is gone.
bool SaveFileAtomically(FileSystem& fs, const std::string& path, const std::string& content,
                        const SaveOptions& options, std::string* err);

}  // namespace pmw
