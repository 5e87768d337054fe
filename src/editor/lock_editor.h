// The lock editor: the groups to use and to lock in two sorted lists, the
// buttons that move them, Program Manager's restrictions and the write
// protection. Each list item keeps its group's entry beside it, so the
// core can rewrite exactly the lines of the groups the user moved. The
// window only moves items and ticks boxes; nothing here writes a file.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>

#include <functional>
#include <memory>
#include <string>

#include "access/password.h"
#include "platform/forms/buttons.h"
#include "platform/forms/form.h"
#include "platform/forms/list_box.h"
#include "platform/forms/timer.h"
#include "editor/installation.h"
#include "platform/process_services.h"
#include "platform/windows_directory.h"
#include "progman/groups.h"
#include "progman/ini_lines.h"
#include "progman/progman_settings.h"

namespace pmw {

// The program-wide values the editor works on, as references to where the
// program keeps them: the installation (which it reads again and changes),
// and what it only reads.
struct EditorState {
  std::unique_ptr<Installation>& Opened;
  const std::string& WindowsDir;
  const bool& UninstallMode;
  const RestartPolicy& Restart;
  const int& LockWaitMilliseconds;
  // The password given, whose key seals the state kept for a watch.
  const Password* CurrentPassword = nullptr;
};

// The protection could not be lifted or set: told as the windows tell it,
// PROGMAN.EXE that could not be patched in its box of old, any other
// reason in the general error report.
void TellProtectionFailure(Services& services, const std::string& error, bool progmanExe);

// The windows the editor's menu opens, wired where the windows are made.
struct EditorLinks {
  std::function<void()> showPasswordChange = [] {};
  std::function<void()> showAbout = [] {};
};

// Asked at OK when another program changed PROGMAN.INI after it was read.
constexpr const char kChangedOnDiskText[] =
    "PROGMAN.INI has been changed by another program since PMWarden read it, and nothing has "
    "been written.\r\rLoad it again? The lists and boxes will then show the file as it now "
    "is, and your changes in this window are dropped.";

class TDualListDlg : public forms::Form {
 public:
  TDualListDlg(EditorState state, Services& services, EditorLinks links = {});
  ~TDualListDlg() override;

  QMenuBar* MainMenu1;
  QAction* PreviewChanges1;
  QAction* ChangePassword1;
  QAction* Help2;
  QAction* About1;
  QWidget* Client;  // the area below the menu, in which the places count
  QLabel* SrcLabel;
  QLabel* DstLabel;
  // Below the lists, only while groups are unlocked for a while.
  QLabel* UnlockedLabel;
  forms::ListBox* SrcList;
  forms::ListBox* DstList;
  forms::SpeedButton* IncludeBtn;
  forms::SpeedButton* ExcludeBtn;
  forms::SpeedButton* ExAllBtn;
  QGroupBox* GroupBox1;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QGroupBox* GroupBox2;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QRadioButton* RadioButton4;
  QRadioButton* RadioButton5;
  QCheckBox* WriteProtect;
  forms::BitBtn* OKBtn;
  forms::BitBtn* CancelBtn;
  forms::BitBtn* BitBtn1;
  forms::Timer* Timer1;
  // Below the lists: the Windows directory, and whether it is a Wine
  // prefix's or a folder of DOS drives; hidden while UnlockedLabel
  // stands in its place.
  QLabel* StatusLine;

  // The groups as last scanned: GroupEntries and GroupTitles, with the
  // lines that held them (empty when nothing was read).
  const GroupScan& Groups() const;

  void SetSrcValues();
  // The write protection as the two files have it: a half-set one (one
  // of its halves in place) partly checked, with a tooltip telling which
  // half is missing.
  void ShowProtection();
  // The status line's text, from the Windows directory worked on.
  void ShowWindowsDirectory();
  // The groups unlocked for a while (pmwarden-ctl unlock --for): each
  // one's time left, on the line below the lists and in its tooltip.
  void ShowUnlockedForAWhile();
  void RelGrpName();
  int GetFirstSelection(forms::ListBox* list) const;
  void MoveSelected(forms::ListBox* list, forms::ListBox* items);
  void SetItem(forms::ListBox* list, int index);
  void SetButtons();

  void IncludeBtnClick();
  void ExcludeBtnClick();
  void ExcAllBtnClick();
  void OKBtnClick();
  void PreviewChanges1Click();
  void CancelBtnClick();
  void ChangePassword1Click();
  void Help2Click();
  void About1Click();
  void Timer1Timer();
  // Each time the editor becomes active: Save Settings on Exit must be
  // off, and when shown for uninstalling, Program Manager is reset.
  void f();
  // Uninstalling: no locks, no restrictions, no protection, saved. The
  // editor closes with Abort when that could not be written.
  void ResetToDefaults();
  // Reads PROGMAN.INI and the groups again, and shows them as they now are.
  void ReloadInstallation();
  // Each showing starts from PROGMAN.INI as it is then, not from what the
  // window held: choices left by Cancel are dropped, as Cancel promises,
  // and what another program wrote meanwhile is shown.
  void ShowFileAsItIs();

  // The lists as the core takes them: each item's title and entry.
  GroupItems ItemsOf(const forms::ListBox* list) const;
  // The option button that is selected, as an EditLevel; 0 when none.
  int SelectedEditLevel() const;
  // Tab stops at the selected option button only (the first when none is).
  void SetOptionTabStop();
  // The lists and boxes as OK would apply them.
  EditorChoices CurrentChoices() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void activated() override;

 private:
  // PROGMAN.INI read into the program's state again; false (nothing
  // changed) when it cannot be read.
  bool ReadInstallationAgain();
  // The lists and boxes filled from the program's state.
  void ShowInstallation();
  // The line of groups unlocked for a while, naming them all where they
  // fit its width, else counting them.
  void FitUnlockedLine();

  EditorState state_;
  EditorLinks links_;
  bool checking_ = false;  // a box shown by f activates the editor again
  bool resetDone_ = false;
  bool applied_ = false;  // the last OK wrote PROGMAN.INI
  bool shownBefore_ = false;  // the lists may hold edits of an earlier showing
  QString unlockedWhole_, unlockedCounted_;  // the line below the lists, both ways
  // The status line's names, worked out once a directory: a resize only
  // fits them to the line again.
  std::string namedDirectory_;
  WindowsDirectoryNames directoryNames_;
};

}  // namespace pmw
