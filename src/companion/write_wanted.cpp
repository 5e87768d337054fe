// What lock, unlock, restrict and protect share: the installation brought
// to the choices wanted, in one save and one change of protection, as OK
// in the editor does; or, for diff, shown and not written.
#include "companion/commands.h"

namespace pmw {

int WriteWanted(CommandContext& c, const EditorChoices& wanted, const std::string& command) {
  Installation& inst = c.inst;
  const bool nothing =
      PlanChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, c.fs).changesNothing();
  if (c.preview) {
    c.io.out << PreviewChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, c.fs,
                               "PROGMAN.INI (after " + command + ")");
    return nothing ? kCtlDone : kCtlChanges;
  }
  // Asked for what is already so: nothing to write (a script can run the
  // same profile again and again).
  if (nothing) {
    c.io.out << (c.asJson ? "{\"changed\": false}\n" : "PROGMAN.INI is already so; nothing written.\n");
    return kCtlDone;
  }
  ApplyResult result = ApplySettings(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, c.fs);
  if (!result.saved) {
    c.io.err << "pmwarden-ctl: " << Printable(result.saveError) << "; nothing written\n";
    return kCtlRefused;
  }
  if (!result.protectionError.empty()) {
    // PROGMAN.INI holds the rest of the change, but not what was asked of
    // the protection: not done.
    c.io.err << "pmwarden-ctl: PROGMAN.INI was written, but its write protection could not be "
             << (wanted.writeProtect ? "set" : "removed") << ": " << Printable(result.protectionError)
             << "\n";
    return kCtlHalfDone;
  }
  c.io.out << (c.asJson ? "{\"changed\": true}\n" : "PROGMAN.INI written.\n");
  return kCtlDone;
}

}  // namespace pmw
