// pmwarden-ctl save-settings off: Program Manager's Save Settings on Exit
// turned off in PROGMAN.INI, as the lock editor does before it may be used
// (Program Manager keeps its own setting until Windows restarts).
#include "companion/commands.h"
#include "editor/activation_checks.h"
#include "platform/profile_string.h"
#include "progman/change_record.h"
#include "progman/unified_diff.h"

namespace pmw {

// Turns the SaveSettings key off and tells what came of it, as words or as a JSON change report.
// The report is built before the write, from the text loaded with the installation;
// WriteSaveSettingsOff then does the work, and its outcome together with protectionError picks the
// message and the exit code. A write that went through is recorded whether or not the key reads
// back as off.
int RunSaveSettings(CommandContext& c) {
  InstallationState after = StateNow(c);
  if (c.inst.settings.SaveSettings == 0) {
    c.io.out << (c.asJson ? ChangeReport(c, false, after, "")
                          : "Save Settings on Exit is off already; nothing written.\n");
    return kCtlDone;
  }
  // Reported before the write, as the file is now and as it will be: the
  // one key changed, the protection kept.
  after.saveSettings = false;
  // The text as loaded, not read again after the write: both the diff here and the change record
  // below need the file as it was.
  const std::string& text = c.inst.store.DiskText;
  const std::string report =
      c.asJson ? ChangeReport(c, true, after,
                              UnifiedDiff(SplitIniText(text),
                                          SplitIniText(SetProfileString(text, "Settings",
                                                                        "SaveSettings", "0")),
                                          "PROGMAN.INI (now)", "PROGMAN.INI (after save-settings)"))
               : "";
  std::string err, protectionError;
  // Read ahead of the write, which may change the protection; the record of changes is given this
  // earlier state.
  const Protection before = ReadProtection(c.inst.windowsDir, c.fs);
  const SaveSettingsOff outcome =
      WriteSaveSettingsOff(c.inst.windowsDir, c.inst.choices.writeProtect, c.fs, &err, &protectionError);
  // These two outcomes mean the file was written, so both are recorded, before the branches below
  // return. Refused and NotWritten leave no change to record.
  if (outcome == SaveSettingsOff::TurnedOff || outcome == SaveSettingsOff::StillOn) {
    std::string unrecorded;
    RecordFileChange(c.inst.windowsDir, text, before, &c.inst.scan, "pmwarden-ctl", "save-settings off",
                     outcome == SaveSettingsOff::StillOn ? "written, read back still on"
                     : protectionError.empty()           ? "written"
                                                         : "written, protection not as asked",
                     c.fs, *c.io.systemLog, true, &unrecorded);
    TellRecordFailure(c, unrecorded);
    KeepAsItIs(c);
  }
  if (outcome == SaveSettingsOff::Refused) {
    c.io.err << "pmwarden-ctl: " << err << "\n";
    return kCtlRefused;
  }
  if (outcome == SaveSettingsOff::NotWritten) {
    c.io.err << "pmwarden-ctl: " << Printable(err) << "; nothing written\n";
    return kCtlRefused;
  }
  if (outcome == SaveSettingsOff::StillOn) {
    c.io.err << "pmwarden-ctl: Save Settings on Exit could not be turned off: " << Printable(err) << "\n";
    if (!protectionError.empty())
      c.io.err << "pmwarden-ctl: nor could the write protection of PROGMAN.INI be set again: "
               << Printable(protectionError) << "\n";
    return kCtlHalfDone;
  }
  // Only TurnedOff gets this far. The key is off, but with the protection not restored the command
  // ends as half done and the JSON report is not printed.
  if (!protectionError.empty()) {
    c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but its write protection could not be set "
                "again: "
             << Printable(protectionError) << "\n";
    return kCtlHalfDone;
  }
  c.io.out << (c.asJson ? report
                        : "Save Settings on Exit turned off in PROGMAN.INI; restart Windows for "
                          "Program Manager to take it.\n");
  return kCtlDone;
}

}  // namespace pmw
