#!/usr/bin/env python3
# Makes, one at a time, changes to the program that the window tests must
# catch (each a fault once missed), builds, runs windows_tests, and says
# which tests failed; the source is put back after each. A line with
# "failing=0" is a change no test catches. Usage: scripts/check-mutations.py [N...]
import subprocess, sys
import os
R=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..') + '/'
M=[
 ("restart dialog once", "src/app/intro_window.cpp",
  "while (!app.ended() && links_.showRestart() == ModalResult::Abort) {\n    }",
  "if (!app.ended()) links_.showRestart();"),
 ("launcher password skipped when none set", "src/app/intro_window.cpp",
  "if (links_.askPassword() == ModalResult::OK && !app.ended()) {",
  "if ((state_.CurrentPassword.empty() || links_.askPassword() == ModalResult::OK) && !app.ended()) {"),
 ("uninstall question kind", "src/app/intro_window.cpp",
  "ShowMessage(s.messages, MessageKind::Confirmation,\n                  \"Are you sure",
  "ShowMessage(s.messages, MessageKind::Warning,\n                  \"Are you sure"),
 ("uninstall question without Help", "src/app/intro_window.cpp",
  "kButtonYes | kButtonNo | kButtonHelp, 6) != ModalResult::Yes)",
  "kButtonYes | kButtonNo, 6) != ModalResult::Yes)"),
 ("restore question gains Cancel", "src/app/intro_window.cpp",
  "                  kButtonYes | kButtonNo) == ModalResult::Yes) {",
  "                  kButtonYes | kButtonNo | kButtonCancel) == ModalResult::Yes) {"),
 ("no backup as a warning", "src/app/intro_window.cpp",
  "ShowMessage(s.messages, MessageKind::Information,\n                    \"Could not locate",
  "ShowMessage(s.messages, MessageKind::Warning,\n                    \"Could not locate"),
 ("option buttons 3 and 4 swapped", "src/editor/lock_editor.cpp",
  "{RadioButton1, RadioButton2, RadioButton3, RadioButton4,\n                                  RadioButton5};",
  "{RadioButton1, RadioButton2, RadioButton4, RadioButton3,\n                                  RadioButton5};"),
 ("selection past the end falls on the first", "src/editor/lock_editor.cpp",
  "  else if (index > max)\n    index = max;",
  "  else if (index > max)\n    index = 0;"),
 ("IncludeBtn left enabled in reset mode", "src/editor/lock_editor.cpp",
  "  IncludeBtn->setEnabled(false);\n  for (QWidget* control",
  "  for (QWidget* control"),
 ("uninstall reset keeps Disable FILE MENU", "src/editor/lock_editor.cpp",
  "{CheckBox1, CheckBox2, CheckBox3, CheckBox4}) box->setChecked(false);",
  "{CheckBox1, CheckBox2, CheckBox3}) box->setChecked(false);"),
 ("uninstall reset keeps the edit level", "src/editor/lock_editor.cpp",
  "  state_.Settings.EditLevel = 0;\n  RadioButton1->setChecked(true);\n", ""),
 ("Save Settings warning says 15 seconds", "src/app/intro_window.cpp",
  "in 10 seconds", "in 15 seconds"),
 ("start text says click in", "src/progman/write_protection.h",
  "or click on the OK", "or click in the OK"),
 ("<< selects in Groups to use", "src/editor/lock_editor.cpp",
  "  DstList->moveAllTo(*SrcList);\n  SetItem(DstList, 0);",
  "  DstList->moveAllTo(*SrcList);\n  SetItem(SrcList, 0);"),
 ("new password trimmed for the run", "src/access/password_dialogs.cpp",
  "record_.current = Password::FromClearText(first);",
  "record_.current = Password::FromClearText(first.substr(0, first.find_last_not_of(' ') + 1));"),
 ("Cancel keeps the edits", "src/editor/lock_editor.cpp",
  "  if (!event->spontaneous()) ShowFileAsItIs();\n", ""),
 ("OK writes a file a save would damage", "src/editor/lock_editor.cpp",
  "  if (!refusal.empty()) {\n    setModalResult(ModalResult::None);\n    ShowMessage(services().messages, MessageKind::Error, refusal + \".\", kButtonOK);\n    return;\n  }\n",
  ""),
]
only = sys.argv[1:] 
for i,(name,f,old,new) in enumerate(M):
    if only and str(i) not in only: continue
    p=R+f; orig=open(p).read()
    assert orig.count(old)==1, (name, orig.count(old))
    open(p,'w').write(orig.replace(old,new))
    try:
        b=subprocess.run("cmake --build build -j8 --target windows_tests app_tests >/dev/null 2>&1",shell=True,cwd=R)
        r=subprocess.run("QT_QPA_PLATFORM=offscreen timeout 300 build/tests/windows_tests 2>&1 | grep -E '^\\[  FAILED  \\] [A-Z]' | sort -u",shell=True,cwd=R,capture_output=True,text=True)
        failed=r.stdout.strip().splitlines()
        print(f"{i} {name}: build={b.returncode} failing={len(failed)} {failed[:3]}", flush=True)
    finally:
        open(p,'w').write(orig)
subprocess.run("cmake --build build -j8 --target windows_tests app_tests >/dev/null 2>&1",shell=True,cwd=R)
