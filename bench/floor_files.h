// The least file work the programs measured against a floor cannot avoid:
// PROGMAN.INI and every group file its [Groups] lines name, each read once
// and whole, and a durable whole-file write. Plain POSIX calls and no code
// of the project, so the floor neither gains nor loses by the code it
// measures.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pmw::floor {

inline bool ReadWhole(const std::string& path, std::string* text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return n == 0;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The lines of `text`, without their CR LF or LF ends.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The lines of [Groups] that name a group file, in use or locked
// (";[PMWarden]GroupN=" as PMWarden leaves them).
inline std::vector<std::string_view> GroupLines(std::string_view ini) {
  std::vector<std::string_view> found;
  bool inGroups = false;
  for (std::string_view line : Lines(ini)) {
    if (line.starts_with("[")) {
      inGroups = StartsWithNoCase(line, "[Groups]");
      continue;
    }
    if (!inGroups || line.find('=') == std::string_view::npos) continue;
    if (StartsWithNoCase(line, "Group") || StartsWithNoCase(line, ";[PMWarden]Group")) found.push_back(line);
  }
  return found;
}

// The host file of a group line's DOS path, with C: as the parent of the
// Windows directory (PMWarden's rule without PMWARDEN_DRIVES) and the name
// as PROGMAN.INI spells it.
inline std::string HostFileOf(std::string_view groupLine, const std::string& windowsDir) {
  std::string_view dos = groupLine.substr(groupLine.find('=') + 1);
  while (!dos.empty() && dos.front() == ' ') dos.remove_prefix(1);
  std::string host;
  if (dos.size() >= 3 && (dos[0] == 'C' || dos[0] == 'c') && dos[1] == ':' && dos[2] == '\\') {
    std::string dir = windowsDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    host = dir.substr(0, dir.rfind('/') + 1);
    dos.remove_prefix(3);
  } else {
    host = windowsDir + "/";
  }
  for (char c : dos) host += c == '\\' ? '/' : c;
  return host;
}

struct Installation {
  std::string ini;                       // PROGMAN.INI as read
  std::vector<std::string_view> groups;  // its group lines
  size_t groupBytes = 0;
};

// Reads PROGMAN.INI and each group file once; false (and says which file)
// when one cannot be read, so a floor never runs on the wrong folder.
inline bool ReadInstallation(const std::string& windowsDir, Installation* inst) {
  const std::string iniPath = windowsDir + "/PROGMAN.INI";
  if (!ReadWhole(iniPath, &inst->ini)) {
    std::fprintf(stderr, "cannot read %s: %s\n", iniPath.c_str(), std::strerror(errno));
    return false;
  }
  inst->groups = GroupLines(inst->ini);
  std::string content;
  for (std::string_view line : inst->groups) {
    const std::string path = HostFileOf(line, windowsDir);
    if (!ReadWhole(path, &content)) {
      std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
    inst->groupBytes += content.size();
  }
  return true;
}

inline bool SyncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// One durable whole-file write, as a careful program makes it: the text
// into a temporary file beside the target, that file synced, renamed over
// the target, and the folder synced so the rename lasts. Two fsyncs.
inline bool WriteDurably(const std::string& dir, const std::string& name, std::string_view text,
                         mode_t mode = 0644) {
  const std::string target = dir + "/" + name;
  const std::string temporary = target + ".floor";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < text.size();) {
    ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    ok = n > 0;
    if (ok) at += static_cast<size_t>(n);
  }
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(temporary.c_str(), target.c_str()) == 0 && SyncFolder(dir);
}

}  // namespace pmw::floor
