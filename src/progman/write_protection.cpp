#include "progman/write_protection.h"

#include <algorithm>

#include "platform/file_services.h"
#include "platform/windows_directory.h"
#include "progman/ini_lines.h"

namespace pmw {

bool PatchProgmanMessage(FileSystem& fs, const std::string& progmanExe, std::string_view searchText,
                         std::string_view newText, std::string* err) {
  FileStamp stamp;
  if (!fs.getStamp(progmanExe, &stamp, err)) return false;

  auto file = fs.open(progmanExe, OpenMode::ReadWrite, kProgmanRecordSize, err);
  if (!file) return false;
  char record[kProgmanRecordSize];
  size_t got = 0;
  bool ok = file->seek(kMessageRecord, err) && file->read(record, 1, &got, err);
  if (ok && got != 1) {
    if (err) *err = "PROGMAN.EXE is too short";
    ok = false;
  }
  if (!file->close(ok ? err : nullptr) || !ok) return false;

  // Compare up to the first difference, never past the end of the record.
  size_t length = std::min(searchText.size(), kProgmanRecordSize - kMessageByte);
  if (searchText.size() > length ||
      std::string_view(record + kMessageByte, length) != searchText.substr(0, length))
    return true;  // another build of Program Manager: left as it is

  std::string content;
  if (!ReadWholeFile(fs, progmanExe, &content, err)) return false;
  const uint64_t at = kMessageOffset;
  size_t n = std::min(newText.size(), kProgmanRecordSize - kMessageByte);
  if (content.size() < at + n) {
    if (err) *err = "PROGMAN.EXE changed while it was read";
    return false;
  }
  content.replace(at, n, newText.substr(0, n));
  SaveOptions options;
  options.stamp = stamp;
  return SaveFileAtomically(fs, progmanExe, content, options, err);
}

namespace {

// The text at the patch's place in PROGMAN.EXE, "" when it cannot be read.
std::string messageInExe(FileSystem& fs, const std::string& exe) {
  auto file = fs.open(exe, OpenMode::ReadOnly, kProgmanRecordSize, nullptr);
  if (!file) return "";
  char record[kProgmanRecordSize];
  size_t got = 0;
  bool ok = file->seek(kMessageRecord, nullptr) && file->read(record, 1, &got, nullptr) && got == 1;
  file->close(nullptr);
  return ok ? std::string(record + kMessageByte, kProtectedFileText.size()) : "";
}

bool wineWithoutExe(FileSystem& fs, const std::string& windowsDir, const std::string& exe) {
  // Wine's Program Manager is built in: its prefix has no PROGMAN.EXE to
  // patch, and the read-only attribute alone does the protecting.
  return !fs.exists(exe) && !WinePrefixOf(fs, windowsDir).empty();
}

// The host's reason at the end of a message, as a clause: "no space left
// on device".
std::string reasonIn(const std::string& message) {
  size_t colon = message.rfind(": ");
  std::string reason = colon == std::string::npos ? message : message.substr(colon + 2);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z')))
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

// Why PROGMAN.EXE has no text to read, "" when it has: asked before
// anything is written, so that a protection it cannot take changes
// nothing. *absent when it holds no text at all (missing, a folder, too
// short), so that none is left to put back either.
std::string unfitExe(FileSystem& fs, const std::string& exe, bool* absent) {
  *absent = true;
  if (fs.isDirectory(exe)) return "PROGMAN.EXE cannot be patched: " + exe + " is a folder";
  if (!fs.exists(exe)) return "PROGMAN.EXE cannot be found (" + exe + ")";
  *absent = false;
  std::string why;
  auto file = fs.open(exe, OpenMode::ReadOnly, 1, &why);
  if (!file) return "PROGMAN.EXE cannot be read: " + reasonIn(why);
  uint64_t size = 0;
  bool sized = file->size(&size, &why);
  file->close(nullptr);
  if (!sized) return "PROGMAN.EXE cannot be read: " + reasonIn(why);
  if (size < kMessageOffset + kProtectedFileText.size()) {
    *absent = true;
    return "PROGMAN.EXE is too short to be Program Manager's (" + std::to_string(size) + " bytes)";
  }
  return "";
}

// Patches PROGMAN.EXE one way, giving it back its attributes on every
// path; "PROGMAN.EXE cannot be written: <the host's reason>" when it fails.
bool patchExe(FileSystem& fs, const std::string& exe, bool protect, std::string* err) {
  FileAttributes exeAttributes;
  bool haveExe = fs.getAttributes(exe, &exeAttributes, nullptr);
  // Only a read-only PROGMAN.EXE needs its attribute lifted; a mode set to
  // what it is would change nothing but the file's change time.
  if (haveExe && exeAttributes.readOnly()) fs.setAttributes(exe, exeAttributes.withoutReadOnly(), nullptr);
  std::string detail;
  bool patched = protect ? PatchProgmanMessage(fs, exe, kProtectedFileText, kStartText, &detail)
                         : PatchProgmanMessage(fs, exe, kStartText, kProtectedFileText, &detail);
  FileAttributes now;
  if (haveExe && (!fs.getAttributes(exe, &now, nullptr) || now.mode != exeAttributes.mode))
    fs.setAttributes(exe, exeAttributes, nullptr);
  if (!patched && err) {
    bool absent = false;
    std::string unfit = unfitExe(fs, exe, &absent);
    *err = !unfit.empty() ? unfit : "PROGMAN.EXE cannot be written: " + reasonIn(detail);
  }
  return patched;
}

// What the protection is read from: PROGMAN.INI's attribute and the text
// in PROGMAN.EXE, each looked at once.
struct ProtectionSigns {
  std::string ini, exe;
  bool haveIni = false;
  FileAttributes iniAttributes;
  bool wineWithoutExe = false;
  std::string text;  // "" when PROGMAN.EXE cannot be read
};

ProtectionSigns readSigns(const std::string& windowsDir, FileSystem& fs) {
  ProtectionSigns signs;
  signs.ini = ProgmanIniPath(fs, windowsDir);
  signs.exe = ResolveName(fs, windowsDir, "PROGMAN.EXE");
  signs.haveIni = fs.getAttributes(signs.ini, &signs.iniAttributes, nullptr);
  signs.wineWithoutExe = wineWithoutExe(fs, windowsDir, signs.exe);
  if (!signs.wineWithoutExe) signs.text = messageInExe(fs, signs.exe);
  return signs;
}

Protection protectionOf(const ProtectionSigns& signs) {
  const bool iniReadOnly = signs.haveIni && signs.iniAttributes.readOnly();
  if (signs.wineWithoutExe) return iniReadOnly ? Protection::On : Protection::Off;
  // Another build of Program Manager, without either text: the attribute
  // alone tells.
  bool harmless = signs.text == kStartText;
  if (signs.text != kStartText && signs.text != kProtectedFileText) harmless = iniReadOnly;
  if (iniReadOnly && harmless) return Protection::On;
  if (!iniReadOnly && !harmless) return Protection::Off;
  return Protection::Half;
}

// The record of a change of the protection under way, as a profile
// would say it.
// Only ever made by us, under its own name: not looked for in another
// case, which would list a folder of thousands of group files each time.
std::string recordPath(FileSystem&, const std::string& windowsDir) {
  return JoinPath(windowsDir, kProtectionChangeFileName);
}

std::optional<bool> recordedAsk(FileSystem& fs, const std::string& windowsDir) {
  std::string text;
  const std::string path = recordPath(fs, windowsDir);
  if (!fs.exists(path) || !ReadWholeFile(fs, path, &text, nullptr)) return std::nullopt;
  if (text.starts_with("WriteProtect=1")) return true;
  if (text.starts_with("WriteProtect=0")) return false;
  return std::nullopt;
}

// A read-only PROGMAN.EXE is made writable while it is patched (see
// patchExe); the record says so, so that a change killed in between
// gives the file its read-only attribute back.
constexpr const char kExeReadOnlyLine[] = "ProgmanExeReadOnly=1\r\n";

bool recordAsk(FileSystem& fs, const std::string& windowsDir, bool protect, bool exeReadOnly,
               std::string* err) {
  std::string why;
  // Not synced on its own: what follows in this folder is a save of
  // PROGMAN.EXE or PROGMAN.INI, which syncs the folder and so the record
  // with it, or a change of PROGMAN.EXE's or PROGMAN.INI's mode, which
  // lasts no sooner than the record (a journal keeps both in the order
  // they were made).
  SaveOptions next;
  next.folderSyncedNext = true;
  std::string record = protect ? "WriteProtect=1\r\n" : "WriteProtect=0\r\n";
  if (exeReadOnly) record += kExeReadOnlyLine;
  if (SaveFileAtomically(fs, recordPath(fs, windowsDir), record, next, &why)) return true;
  if (err)
    *err = "the change of the write protection cannot be recorded in " +
           std::string(kProtectionChangeFileName) + " beside PROGMAN.INI (" + reasonIn(why) + ")";
  return false;
}

// After a kill while a read-only PROGMAN.EXE was being patched: its
// write bits, which only the patch had added, are taken away again. Only
// ever taken away, whatever the record says, so a record planted in the
// folder can make no file more open.
void giveBackExeReadOnly(FileSystem& fs, const std::string& windowsDir) {
  std::string text;
  const std::string path = recordPath(fs, windowsDir);
  if (!ReadWholeFile(fs, path, &text, nullptr) ||
      text.find(std::string("\r\n") + kExeReadOnlyLine) == std::string::npos)
    return;
  const std::string exe = ResolveName(fs, windowsDir, "PROGMAN.EXE");
  FileAttributes attributes;
  if (fs.getAttributes(exe, &attributes, nullptr) && !attributes.readOnly())
    fs.setAttributes(exe, attributes.withReadOnly(), nullptr);
}

void forgetAsk(FileSystem& fs, const std::string& windowsDir) {
  const std::string path = recordPath(fs, windowsDir);
  if (fs.exists(path)) fs.remove(path, nullptr);
}

bool changeProtection(const std::string& windowsDir, FileSystem& fs, bool protect, std::string* err,
                      bool* progmanExeFailed) {
  if (progmanExeFailed) *progmanExeFailed = false;
  FileAttributes iniAttributes;
  // Without the attributes of PROGMAN.INI there is nothing to decide on.
  if (!fs.getAttributes(ProgmanIniPath(fs, windowsDir), &iniAttributes, nullptr)) return true;
  if (iniAttributes.readOnly() == protect) return true;
  ProtectedActionResult done = SaveUnderProtection(
      windowsDir, fs, protect, [](const SaveOptions&, std::string*) { return true; });
  if (err) *err = !done.protectionError.empty() ? done.protectionError : done.actionError;
  if (progmanExeFailed) *progmanExeFailed = done.progmanExeFailed;
  return done.acted && done.protectionError.empty();
}

}  // namespace

bool ProtectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err,
                       bool* progmanExeFailed) {
  return changeProtection(windowsDir, fs, true, err, progmanExeFailed);
}

bool UnprotectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err,
                         bool* progmanExeFailed) {
  return changeProtection(windowsDir, fs, false, err, progmanExeFailed);
}

Protection ReadProtection(const std::string& windowsDir, FileSystem& fs) {
  return protectionOf(readSigns(windowsDir, fs));
}

std::optional<bool> InterruptedProtectionChange(const std::string& windowsDir, FileSystem& fs) {
  if (!fs.exists(recordPath(fs, windowsDir))) return std::nullopt;
  if (ReadProtection(windowsDir, fs) != Protection::Half) return std::nullopt;
  return recordedAsk(fs, windowsDir);
}

bool ProtectionAsAsked(const std::string& windowsDir, FileSystem& fs) {
  if (std::optional<bool> asked = InterruptedProtectionChange(windowsDir, fs)) return *asked;
  FileAttributes attributes;
  return fs.getAttributes(ProgmanIniPath(fs, windowsDir), &attributes, nullptr) &&
         attributes.readOnly();
}

bool CompleteInterruptedChange(const std::string& windowsDir, FileSystem& fs, std::string* err) {
  if (!fs.exists(recordPath(fs, windowsDir))) return true;
  giveBackExeReadOnly(fs, windowsDir);
  std::optional<bool> asked = InterruptedProtectionChange(windowsDir, fs);
  // Neither file touched yet, or both done: nothing is half.
  if (!asked) {
    forgetAsk(fs, windowsDir);
    return true;
  }
  ProtectedActionResult done = SaveUnderProtection(
      windowsDir, fs, *asked, [](const SaveOptions&, std::string*) { return true; });
  if (err) *err = !done.protectionError.empty() ? done.protectionError : done.actionError;
  return done.acted && done.protectionError.empty();
}

ProtectedActionResult SaveUnderProtection(
    const std::string& windowsDir, FileSystem& fs, bool protectAfter,
    const std::function<bool(const SaveOptions& save, std::string* err)>& save) {
  ProtectedActionResult result;
  const ProtectionSigns signs = readSigns(windowsDir, fs);
  // PROGMAN.EXE first, PROGMAN.INI last, either way: a PROGMAN.EXE that
  // fails leaves everything as it was; and a change killed between the
  // two leaves PROGMAN.INI as it was, beside the record.
  const bool patchable =
      !signs.wineWithoutExe && (signs.text == kStartText || signs.text == kProtectedFileText);
  const bool patch = patchable && (signs.text == kStartText) != protectAfter;
  const bool iniChanges = !signs.haveIni || signs.iniAttributes.readOnly() != protectAfter;
  if (iniChanges && !signs.wineWithoutExe && signs.text.empty()) {
    // No text could be read. Protecting needs one (another build's is
    // left as it is); unprotecting only where there is none to put back.
    bool absent = false;
    std::string unfit = unfitExe(fs, signs.exe, &absent);
    if (unfit.empty()) unfit = "PROGMAN.EXE cannot be read";
    if (protectAfter || !absent) {
      result.actionError = result.protectionError = unfit;
      result.progmanExeFailed = true;
      return result;
    }
  }
  const bool changes = patch || iniChanges;
  FileAttributes exeAttributes;
  const bool exeReadOnly =
      patch && fs.getAttributes(signs.exe, &exeAttributes, nullptr) && exeAttributes.readOnly();
  // Asked before anything is written.
  if (changes && !recordAsk(fs, windowsDir, protectAfter, exeReadOnly, &result.actionError))
    return result;
  if (patch && !patchExe(fs, signs.exe, protectAfter, &result.protectionError)) {
    result.actionError = result.protectionError;
    result.progmanExeFailed = true;
    forgetAsk(fs, windowsDir);
    return result;
  }
  SaveOptions options;
  options.readOnly = protectAfter;
  // Its callers hold the installation's lock, whose taking removed every
  // leftover of ours: the folder is not looked through again.
  options.leftoversRemoved = true;
  result.acted = save(options, &result.actionError);
  // The attribute as asked, also where the save did not set it (an action
  // that wrote nothing, a file system that keeps no modes); one that
  // cannot be set takes the patch back, so that the halves agree.
  FileAttributes now = signs.iniAttributes;
  std::string why;
  bool agree = true;
  if (result.acted) {
    const bool known = fs.getAttributes(signs.ini, &now, nullptr);
    if ((!known || now.readOnly() != protectAfter) &&
        !fs.setAttributes(signs.ini, protectAfter ? now.withReadOnly() : now.withoutReadOnly(), &why)) {
      result.protectionError = why;
      agree = false;
    }
  }
  if ((!result.acted || !agree) && patch && !patchExe(fs, signs.exe, !protectAfter, &why)) {
    // Half, and so recorded: the next writer completes it.
    result.protectionError = why;
    result.progmanExeFailed = true;
    return result;
  }
  if (changes) forgetAsk(fs, windowsDir);
  return result;
}

}  // namespace pmw
