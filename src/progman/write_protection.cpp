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
  const uint64_t at = kMessageRecord * kProgmanRecordSize + kMessageByte;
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

void changeProtection(const std::string& windowsDir, Services& services, bool protect) {
  FileSystem& fs = services.files;
  const std::string ini = ProgmanIniPath(fs, windowsDir);
  const std::string exe = ResolveName(fs, windowsDir, "PROGMAN.EXE");

  FileAttributes iniAttributes, exeAttributes;
  // Failures of the attribute services are not reported: without the
  // attributes of PROGMAN.INI there is nothing to decide on.
  if (!fs.getAttributes(ini, &iniAttributes, nullptr)) return;
  bool haveExe = fs.getAttributes(exe, &exeAttributes, nullptr);
  if (iniAttributes.readOnly() == protect) return;
  // Wine's Program Manager is built in: its prefix has no PROGMAN.EXE to
  // patch, and the read-only attribute alone does the protecting.
  if (!fs.exists(exe) && !WinePrefixOf(fs, windowsDir).empty()) {
    fs.setAttributes(ini, protect ? iniAttributes.withReadOnly() : iniAttributes.withoutReadOnly(),
                     nullptr);
    return;
  }

  if (haveExe) fs.setAttributes(exe, exeAttributes.withoutReadOnly(), nullptr);
  std::string err;
  bool patched = protect ? PatchProgmanMessage(fs, exe, kProtectedFileText, kStartText, &err)
                         : PatchProgmanMessage(fs, exe, kStartText, kProtectedFileText, &err);
  // PROGMAN.EXE gets its attributes back on every path, a failed patch too.
  if (haveExe) fs.setAttributes(exe, exeAttributes, nullptr);
  if (!patched) {
    ShowMessage(services.messages, MessageKind::Error, "Unable to read PROGMAN.EXE", kButtonCancel);
    return;
  }
  fs.setAttributes(ini, protect ? iniAttributes.withReadOnly() : iniAttributes.withoutReadOnly(),
                   nullptr);
}

}  // namespace

void ProtectProgmanIni(const std::string& windowsDir, Services& services) {
  changeProtection(windowsDir, services, true);
}

void UnprotectProgmanIni(const std::string& windowsDir, Services& services) {
  changeProtection(windowsDir, services, false);
}

}  // namespace pmw
