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

// Patches PROGMAN.EXE one way, giving it back its attributes on every
// path; "Unable to read PROGMAN.EXE" with the host's reason when it fails.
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
  if (!patched && err) *err = "Unable to read PROGMAN.EXE: " + detail;
  return patched;
}

bool changeProtection(const std::string& windowsDir, FileSystem& fs, bool protect, std::string* err) {
  const std::string ini = ProgmanIniPath(fs, windowsDir);
  const std::string exe = ResolveName(fs, windowsDir, "PROGMAN.EXE");
  FileAttributes iniAttributes;
  // Without the attributes of PROGMAN.INI there is nothing to decide on.
  if (!fs.getAttributes(ini, &iniAttributes, nullptr)) return true;
  if (iniAttributes.readOnly() == protect) return true;
  const bool patch = !wineWithoutExe(fs, windowsDir, exe);
  if (patch && !patchExe(fs, exe, protect, err)) return false;
  std::string detail;
  if (!fs.setAttributes(ini, protect ? iniAttributes.withReadOnly() : iniAttributes.withoutReadOnly(),
                        &detail)) {
    // The two halves must agree: the text goes back as it was.
    if (patch) patchExe(fs, exe, !protect, nullptr);
    if (err) *err = detail;
    return false;
  }
  return true;
}

}  // namespace

bool ProtectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err) {
  return changeProtection(windowsDir, fs, true, err);
}

bool UnprotectProgmanIni(const std::string& windowsDir, FileSystem& fs, std::string* err) {
  return changeProtection(windowsDir, fs, false, err);
}

namespace {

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

// Whether PROGMAN.EXE carries the harmless text now.
bool exeHarmless(FileSystem& fs, const std::string& exe) { return messageInExe(fs, exe) == kStartText; }

}  // namespace

Protection ReadProtection(const std::string& windowsDir, FileSystem& fs) {
  return protectionOf(readSigns(windowsDir, fs));
}

ProtectedActionResult WithProtectionLifted(const std::string& windowsDir, FileSystem& fs,
                                           bool protectAfter,
                                           const std::function<bool(std::string* err)>& action) {
  ProtectedActionResult result;
  // Both files as they are, read once: what the protection is, and what
  // they go back to when nothing is done.
  const ProtectionSigns signs = readSigns(windowsDir, fs);
  const Protection before = protectionOf(signs);
  const std::string& ini = signs.ini;
  const FileAttributes iniBefore = signs.iniAttributes;
  const bool haveIni = signs.haveIni;
  // A half protection is lifted whole: the harmless text goes with the
  // attribute, or on its own when the attribute was cleared by hand.
  const std::string& exe = signs.exe;
  const bool harmlessBefore =
      signs.wineWithoutExe ? exeHarmless(fs, exe) : signs.text == kStartText;
  bool lifted = UnprotectProgmanIni(windowsDir, fs, &result.protectionError);
  if (lifted && before == Protection::Half && ReadProtection(windowsDir, fs) == Protection::Half)
    lifted = patchExe(fs, exe, false, &result.protectionError);
  if (!lifted) {
    result.actionError = "the write protection of PROGMAN.INI could not be lifted (" +
                         result.protectionError + ")";
    return result;
  }
  result.acted = action(&result.actionError);
  if (result.acted) {
    if (protectAfter) ProtectProgmanIni(windowsDir, fs, &result.protectionError);
    return result;
  }
  // Nothing was done: both files go back exactly as they were, a half
  // protection too (nothing is to have changed).
  if (harmlessBefore != exeHarmless(fs, exe)) patchExe(fs, exe, harmlessBefore, &result.protectionError);
  if (haveIni) fs.setAttributes(ini, iniBefore, nullptr);
  return result;
}


}  // namespace pmw
