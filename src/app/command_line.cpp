#include "app/command_line.h"

#include <filesystem>
#include <system_error>

#include "platform/acting_user.h"
#include "platform/file_services.h"
#include "platform/process_services.h"
#include "platform/text.h"
#include "platform/windows_directory.h"

namespace pmw {

bool IsUninstallRequest(const std::vector<std::string>& arguments) {
  return !arguments.empty() && UpperCase(arguments.front()) == "-UNINSTALL";
}

int RunLauncherCommand(const std::vector<std::string>& arguments) {
  return StartProgram(arguments);
}

namespace {

// Why a program was not started, from StartProgram's code.
std::string whyNotStarted(int code) {
  return code == 2 ? "no program of that name was found, or it may not be run"
                   : "the system refused to start it";
}

}  // namespace

std::string LauncherFailureText(const std::vector<std::string>& arguments, int code) {
  const std::string program =
      EscapeControlCharacters(arguments.empty() ? std::string() : arguments.front());
  return "PMWarden could not start " + program + ": " + whyNotStarted(code) +
         ".\r\rCheck the command that started PMWarden (a desktop entry's Exec line, or a "
         "shortcut): its first word must name a program on PATH, or the path of one, that you "
         "may run.";
}

std::string UninstallFailureText(const std::vector<std::string>& arguments, int code,
                                 const std::string& programDir) {
  return "PMWarden could not start the uninstall program (" + ShownCommandLine(arguments) +
         "): " + whyNotStarted(code) +
         ".\r\rProgram Manager has been reset: no group is locked and no restriction applies. "
         "To finish uninstalling, remove PMWarden's folder " + EscapeControlCharacters(programDir) +
         " (or the package that installed it).";
}

std::string ShownCommandLine(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& argument : arguments) {
    if (!shown.empty()) shown += ' ';
    // Quoted, an argument with a blank reads as the one it is.
    const bool quoted = argument.empty() ||
                        argument.find_first_of(" \t\"\\") != std::string::npos;
    std::string text;
    for (char c : argument) {
      if (quoted && (c == '"' || c == '\\')) text += '\\';
      text += c;
    }
    text = EscapeControlCharacters(text);
    shown += quoted ? '"' + text + '"' : text;
  }
  return shown;
}

BackupRestore RestoreProgmanBackup(FileSystem& fs, const std::string& programDir,
                                   const std::string& windowsDir, std::string* err) {
  // The backup lives in the program's own folder (root's, when installed
  // by a package) and PROGMAN.INI in the Windows directory, often on
  // another file system: the backup is copied beside PROGMAN.INI and put
  // in its place in one step, so Program Manager's file is never missing,
  // and only then removed, as the installer meant it to be moved.
  std::string backup, content;
  {
    RootRights programFolder;
    backup = ResolveName(fs, programDir, "PROGMAN.INI");
    if (!fs.exists(backup) || fs.isDirectory(backup)) return BackupRestore::NoBackup;
    if (!ReadWholeFile(fs, backup, &content, err)) return BackupRestore::Failed;
  }
  const std::string ini = ResolveName(fs, windowsDir, "PROGMAN.INI");
  FileAttributes attributes;
  SaveOptions options;
  if (!fs.exists(ini) && fs.getAttributes(backup, &attributes, nullptr))
    options.newFileAttributes = attributes;
  if (!SaveFileAtomically(fs, ini, content, options, err)) return BackupRestore::Failed;
  RootRights programFolder;
  fs.remove(backup, nullptr);
  return BackupRestore::Restored;
}

bool ProjectMarkerExists(FileSystem& fs, const std::string& programDir) {
  return fs.exists(ResolveName(fs, programDir, kProjectMarker));
}

namespace {

bool isWindowsExecutable(FileSystem& fs, const std::string& path) {
  auto file = fs.open(path, OpenMode::ReadOnly, 1, nullptr);
  if (!file) return false;
  char magic[2] = {};
  size_t got = 0;
  bool ok = file->read(magic, 2, &got, nullptr) && got == 2;
  file->close(nullptr);
  return ok && magic[0] == 'M' && magic[1] == 'Z';
}

// `hostPath` as a path of one of the prefix's drives ("Z:\srv\log"), or
// the host path itself when no drive holds it.
std::string onWineDrive(const std::string& prefix, const std::string& hostPath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::weakly_canonical(hostPath, ec);
  if (ec) return hostPath;
  std::string best;
  std::string bestRoot;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    fs::path drive = fs::path(prefix) / "dosdevices" / (std::string(1, letter) + ":");
    fs::path root = fs::canonical(drive, ec);
    if (ec) continue;
    std::string rootText = root.string();
    std::string targetText = target.string();
    bool inside = rootText == "/" ? true
                                  : targetText.compare(0, rootText.size(), rootText) == 0 &&
                                        (targetText.size() == rootText.size() ||
                                         targetText[rootText.size()] == '/');
    // The drive nearest to the file wins; of equal ones, the first letter.
    if (!inside || (!best.empty() && rootText.size() <= bestRoot.size())) continue;
    std::string rest = rootText == "/" ? targetText.substr(1) : targetText.substr(rootText.size());
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    for (char& c : rest)
      if (c == '/') c = '\\';
    best = std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\" + rest;
    bestRoot = rootText;
  }
  return best.empty() ? hostPath : best;
}

}  // namespace

UninstallCommand MakeUninstallCommand(FileSystem& fs, const std::string& windowsDir,
                                      const std::string& programDir) {
  std::string program = ResolveName(fs, windowsDir, "unwise.exe");
  std::string log = ResolveName(fs, programDir, "install.log");
  std::string prefix = WinePrefixOf(fs, windowsDir);
  if (!prefix.empty() && isWindowsExecutable(fs, program))
    return {{"wine", program, "/A", onWineDrive(prefix, log)}, {"WINEPREFIX=" + prefix}};
  return {{program, "/A", log}, {}};
}

}  // namespace pmw
