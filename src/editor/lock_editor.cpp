#include "editor/lock_editor.h"

#include <QButtonGroup>
#include <QLabel>
#include <QStringList>
#include <QKeySequence>
#include <QShortcut>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <unordered_map>

#include "editor/activation_checks.h"
#include "editor/apply_settings.h"
#include "editor/installation_change.h"
#include "editor/kept_state.h"
#include "editor/preview_window.h"
#include "platform/forms/icons.h"
#include "platform/forms/qt_text.h"
#include "platform/text.h"
#include "platform/windows_directory.h"
#include "progman/change_record.h"
#include "progman/file_shape.h"
#include "progman/group_order.h"
#include "progman/installation_lock.h"
#include "progman/write_protection.h"

#include <cstdio>
#include <stdexcept>

namespace pmw {

using forms::describe;
using forms::place;

namespace {

constexpr int kOuterWidth = 640;
constexpr int kClientHeight = 394;

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, int x, int y,
                    int width) {
  auto* box = place(new QCheckBox(QString::fromLatin1(caption), parent), name, x, y, width, 17);
  describe(box, box->text());
  return box;
}

QRadioButton* optionButton(QWidget* parent, const char* name, const char* caption, int y) {
  auto* button =
      place(new QRadioButton(QString::fromLatin1(caption), parent), name, 8, y, 331, 17);
  describe(button, button->text());
  return button;
}

}  // namespace

TDualListDlg::TDualListDlg(EditorState state, Services& services, EditorLinks links)
    : Form(services), state_(state), links_(std::move(links)) {
  setUp("DualListDlg", QStringLiteral("PMWarden Program Manager Security"), 5);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* fileMenu = MainMenu1->addMenu(QStringLiteral("&File"));
  fileMenu->setObjectName(QStringLiteral("File1"));
  PreviewChanges1 = fileMenu->addAction(QStringLiteral("&Preview Changes..."));
  PreviewChanges1->setObjectName(QStringLiteral("PreviewChanges1"));
  connect(PreviewChanges1, &QAction::triggered, this,
          [this] { dispatch([this] { PreviewChanges1Click(); }); });
  QMenu* passwordMenu = MainMenu1->addMenu(QStringLiteral("&Password"));
  passwordMenu->setObjectName(QStringLiteral("Password1"));
  ChangePassword1 = passwordMenu->addAction(QStringLiteral("Change &Password"));
  ChangePassword1->setObjectName(QStringLiteral("ChangePassword1"));
  QMenu* helpMenu = MainMenu1->addMenu(QStringLiteral("&Help"));
  helpMenu->setObjectName(QStringLiteral("Help1"));
  Help2 = helpMenu->addAction(QStringLiteral("&Help Contents"));
  Help2->setObjectName(QStringLiteral("Help2"));
  helpMenu->addSeparator();
  About1 = helpMenu->addAction(QStringLiteral("&About"));
  About1->setObjectName(QStringLiteral("About1"));
  connect(ChangePassword1, &QAction::triggered, this,
          [this] { dispatch([this] { ChangePassword1Click(); }); });
  connect(Help2, &QAction::triggered, this, [this] { dispatch([this] { Help2Click(); }); });
  connect(About1, &QAction::triggered, this, [this] { dispatch([this] { About1Click(); }); });
  // Alt and a title's underlined letter opens its menu; F10 opens the
  // menu bar on the first, as it does in Windows.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this, fileMenu] {
    MainMenu1->setFocus();
    MainMenu1->setActiveAction(fileMenu->menuAction());
  });

  int menuHeight = MainMenu1->sizeHint().height();
  MainMenu1->setGeometry(0, 0, kOuterWidth - 8, menuHeight);
  Client = place(new QWidget(this), "Client", 0, menuHeight, kOuterWidth - 8, kClientHeight);
  // Its smallest size is the one of old; larger, the lists show more.
  setSmallestClientSize(kOuterWidth - 8, menuHeight + kClientHeight);

  // Each label's access key takes the keyboard to its list.
  SrcLabel = place(new QLabel(QStringLiteral("Groups to &use"), Client), "SrcLabel", 103, 8, 81, 16);
  DstLabel =
      place(new QLabel(QStringLiteral("Groups to &lock"), Client), "DstLabel", 433, 8, 97, 16);
  describe(SrcLabel, SrcLabel->text());
  describe(DstLabel, DstLabel->text());

  auto makeList = [this](const char* name, int x, const char* hint) {
    auto* list = place(new forms::ListBox(this, Client), name, x, 24, 289, 185);
    list->setSorted(true);
    list->setMultiSelect(true);
    list->setItemHeight(16);
    list->setToolTip(QString::fromLatin1(hint));
    describe(list, QString(), QString::fromLatin1(hint));
    return list;
  };
  SrcList = makeList("SrcList", 6, "These groups will stay active when you select OK");
  SrcList->setAccessibleName(SrcLabel->accessibleName());
  SrcLabel->setBuddy(SrcList);
  SrcList->onDoubleClick = [this] { IncludeBtnClick(); };

  auto makeMove = [this](const char* name, int y, const char* caption, const char* hint) {
    auto* button = place(new forms::SpeedButton(this, Client, QString::fromLatin1(caption)), name,
                         304, y, 24, 24);
    button->setToolTip(QString::fromLatin1(hint));
    describe(button, QString::fromLatin1(hint), QString::fromLatin1(hint));
    return button;
  };
  IncludeBtn = makeMove("IncludeBtn", 64, ">", "Move marked groups to lock");
  ExcludeBtn = makeMove("ExcludeBtn", 108, "<", "Move marked groups to use");
  ExAllBtn = makeMove("ExAllBtn", 152, "<<", "Move all groups to use");
  ExcludeBtn->setEnabled(false);
  ExAllBtn->setEnabled(false);
  IncludeBtn->onClick = [this] { IncludeBtnClick(); };
  ExcludeBtn->onClick = [this] { ExcludeBtnClick(); };
  ExAllBtn->onClick = [this] { ExcAllBtnClick(); };

  DstList = makeList("DstList", 340, "These groups will become inactive when you select OK");
  DstList->setAccessibleName(DstLabel->accessibleName());
  DstLabel->setBuddy(DstList);
  DstList->onDoubleClick = [this] { ExcludeBtnClick(); };
  // The line below the lists names the installation worked on (started
  // from the desktop's menu, nothing else says which it is); while groups
  // are unlocked for a while, it tells them instead, which matters more
  // then, and the installation stays named in its tip and the about box.
  StatusLine = place(new QLabel(Client), "StatusLine", 6, 209, 623, 15);
  UnlockedLabel = place(new QLabel(Client), "UnlockedLabel", 6, 209, 623, 15);
  UnlockedLabel->hide();
  ShowWindowsDirectory();

  GroupBox1 = place(new QGroupBox(QStringLiteral("File Menu Restrictions"), Client), "GroupBox1",
                    5, 224, 251, 115);
  describe(GroupBox1, GroupBox1->title());
  CheckBox1 = checkBox(GroupBox1, "CheckBox1", "Disable &RUN", 13, 20, 230);
  CheckBox2 = checkBox(GroupBox1, "CheckBox2", "Disable E&XIT", 13, 41, 230);
  CheckBox3 = checkBox(GroupBox1, "CheckBox3", "Disable &SAVE SETTINGS", 13, 63, 230);
  CheckBox4 = checkBox(GroupBox1, "CheckBox4", "Disable FILE &MENU", 13, 84, 230);

  GroupBox2 = place(new QGroupBox(QStringLiteral("Program Manager Restrictions"), Client),
                    "GroupBox2", 282, 224, 347, 137);
  describe(GroupBox2, GroupBox2->title());
  RadioButton1 = optionButton(GroupBox2, "RadioButton1", "&No Restrictions", 18);
  RadioButton2 = optionButton(GroupBox2, "RadioButton2", "&Can't add or delete Program Groups", 42);
  RadioButton3 =
      optionButton(GroupBox2, "RadioButton3", "No new, move, copy or delete of Program &Items", 66);
  RadioButton4 =
      optionButton(GroupBox2, "RadioButton4", "Can only change &title and hot-key Properties", 90);
  RadioButton5 = optionButton(GroupBox2, "RadioButton5", "Full Restricti&ons", 114);
  auto* options = new QButtonGroup(this);
  options->setObjectName(QStringLiteral("EditLevelOptions"));
  for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5})
    options->addButton(b);
  // The option buttons are one stop of Tab, on the one selected, and the
  // arrow keys move the selection among them, as in Windows.
  connect(options, &QButtonGroup::buttonToggled, this, [this] { SetOptionTabStop(); });
  SetOptionTabStop();

  WriteProtect = checkBox(Client, "WriteProtect", "&Write Protect PROGMAN.INI", 290, 371, 207);
  // Half set, the box is partly checked until the user checks or clears
  // it; from then on it is a box of two states again.
  connect(WriteProtect, &QCheckBox::stateChanged, this, [this](int state) {
    if (state == Qt::PartiallyChecked) return;
    WriteProtect->setTristate(false);
    WriteProtect->setToolTip(QString());
    WriteProtect->setAccessibleDescription(QString());
  });

  OKBtn = place(new forms::BitBtn(forms::ButtonKind::OK, this, Client), "OKBtn", 4, 352, 77, 27);
  CancelBtn = place(new forms::BitBtn(forms::ButtonKind::Cancel, this, Client), "CancelBtn", 90,
                    352, 77, 27);
  // Alt+H is the Help menu's here; the button's key is the next letter.
  BitBtn1 = place(new forms::BitBtn(forms::ButtonKind::Help, this, Client, QStringLiteral("H&elp")),
                  "BitBtn1", 178, 352, 77, 27);
  BitBtn1->setHelpContext(5);
  OKBtn->onClick = [this] { OKBtnClick(); };
  CancelBtn->onClick = [this] { CancelBtnClick(); };

  // Made larger, the window's growth goes to the lists, half to each; the
  // buttons between them stay midway and the labels over their middles,
  // and what stands below them keeps to its corner at the bottom.
  grows(MainMenu1, {0, 0, 1, 0});
  grows(Client, {0, 0, 1, 1});
  grows(SrcLabel, {0.25, 0, 0.25, 0});
  grows(DstLabel, {0.75, 0, 0.75, 0});
  grows(SrcList, {0, 0, 0.5, 1});
  grows(DstList, {0.5, 0, 1, 1});
  for (QWidget* move : {IncludeBtn, ExcludeBtn, ExAllBtn}) grows(move, {0.5, 0.5, 0.5, 0.5});
  grows(UnlockedLabel, {0, 1, 1, 1});
  grows(StatusLine, {0, 1, 1, 1});
  for (QWidget* left : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(OKBtn),
                        static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(BitBtn1)})
    grows(left, {0, 1, 0, 1});
  for (QWidget* right : {static_cast<QWidget*>(GroupBox2), static_cast<QWidget*>(WriteProtect)})
    grows(right, {1, 1, 1, 1});

  // Tab goes through the window as it reads: the lists and their buttons,
  // the restrictions, the write protection, then the buttons below.
  QWidget* order[] = {SrcList,   IncludeBtn, ExcludeBtn,   ExAllBtn,     DstList,
                      CheckBox1, CheckBox2,  CheckBox3,    CheckBox4,    RadioButton1,
                      RadioButton2, RadioButton3, RadioButton4, RadioButton5, WriteProtect,
                      OKBtn,     CancelBtn,  BitBtn1};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  Timer1 = new forms::Timer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(500);
  Timer1->setEnabled(false);
  Timer1->onTimer = [this] { Timer1Timer(); };

  dispatch([this] { SetSrcValues(); });
}

TDualListDlg::~TDualListDlg() { RelGrpName(); }

void TDualListDlg::ShowWindowsDirectory() {
  if (state_.WindowsDir.empty()) {
    StatusLine->clear();
    return;
  }
  if (state_.WindowsDir != namedDirectory_) {
    directoryNames_ = NameWindowsDirectory(services().env, services().files, state_.WindowsDir);
    namedDirectory_ = state_.WindowsDir;
  }
  const WindowsDirectoryNames& names = directoryNames_;
  const QString line = forms::PathToQt(names.line());
  // Where the line is too long, the kind is said without its path and the
  // directory loses its middle; the tip holds the line whole.
  const QFontMetrics metrics = StatusLine->fontMetrics();
  const int room = StatusLine->contentsRect().width();
  QString shown = line;
  if (metrics.horizontalAdvance(shown) > room) {
    const QString head = QStringLiteral("Windows directory: ");
    const QString kind = QStringLiteral(" (") + forms::PathToQt(names.shortKind()) + QLatin1Char(')');
    shown = head +
            metrics.elidedText(forms::PathToQt(names.directory), Qt::ElideMiddle,
                               room - metrics.horizontalAdvance(head + kind)) +
            kind;
  }
  StatusLine->setText(shown);
  StatusLine->setToolTip(line);
  describe(StatusLine, line);
}

void TDualListDlg::showEvent(QShowEvent* event) {
  // Restored from an icon it is the same showing; shown anew it opens on
  // the file as it now is. The first showing follows the scan made at
  // start: the file is read again only when it changed since, so that
  // thousands of group files are not read twice to open the editor.
  if (!event->spontaneous()) {
    if (shownBefore_ || !state_.Opened || ChangedOnDisk(*state_.Opened, services().files))
      ShowFileAsItIs();
    shownBefore_ = true;
  }
  Form::showEvent(event);
  // Shown for uninstalling, the window wears the uninstall icon.
  setWindowIcon(forms::ResourceIcon(state_.UninstallMode ? "UNINSTAL" : "MAINICON"));
  // Shown anew it stands in the middle of its screen; restored from an
  // icon, where it was.
  if (!event->spontaneous()) centreOnScreen();
  OKBtn->setFocus();
}

void TDualListDlg::SetSrcValues() {
  if (state_.Opened) {
    Installation& inst = *state_.Opened;
    ScanInstallation(inst, services().files, services().env);
    // Groups that share a title, in either list, are told apart by their
    // entries ("Games (Group7)"); the title alone is what OK writes.
    std::unordered_map<std::string, int> sharing;
    for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
      for (const GroupItem& item : *items) ++sharing[UpperCase(item.title)];
    for (auto [list, items] :
         {std::pair{SrcList, &inst.choices.use}, std::pair{DstList, &inst.choices.lock}}) {
      std::vector<forms::ListBox::Item> rows;
      rows.reserve(items->size());
      for (const GroupItem& item : *items) {
        std::string label;
        if (sharing[UpperCase(item.title)] > 1 && item.entry < inst.scan.GroupEntries.size())
          if (const long n = GroupNumber(inst.scan.GroupEntries[item.entry]); n >= 0)
            label = item.title + " (Group" + std::to_string(n) + ")";
        rows.push_back({item.title, item.entry, label});
      }
      list->addItems(rows);
    }
    ShowUnlockedForAWhile();
  }

  const ProgmanSettings s = state_.Opened ? state_.Opened->settings : ProgmanSettings{};
  CheckBox1->setChecked(s.Restrictions[kNoRun] == 1);
  CheckBox2->setChecked(s.Restrictions[kNoClose] == 1);
  CheckBox3->setChecked(s.Restrictions[kNoSaveSettings] == 1);
  CheckBox4->setChecked(s.Restrictions[kNoFileMenu] == 1);
  ShowProtection();
  QRadioButton* levels[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
  if (const int level = s.Restrictions[kEditLevel]; level >= 0 && level <= 4) levels[level]->setChecked(true);
  SetButtons();
}

void TDualListDlg::ShowProtection() {
  const Protection protection =
      state_.Opened ? ReadProtection(state_.WindowsDir, services().files) : Protection::Off;
  const bool iniReadOnly = state_.Opened && state_.Opened->settings.WriteProtect == 1;
  if (protection != Protection::Half) {
    WriteProtect->setTristate(false);
    WriteProtect->setChecked(iniReadOnly);
    return;
  }
  // One of the two halves in place: which one is missing, and what OK
  // does. Partly checked, the box counts as checked, so OK sets both.
  const QString told =
      iniReadOnly ? QStringLiteral("Half set: PROGMAN.INI is read-only, but PROGMAN.EXE still warns of it. "
                                   "OK sets both; clear the box to remove both.")
                  : QStringLiteral("Half set: PROGMAN.EXE carries the harmless text, but PROGMAN.INI is "
                                   "writable. OK sets both; clear the box to remove both.");
  WriteProtect->setTristate(true);
  WriteProtect->setCheckState(Qt::PartiallyChecked);
  WriteProtect->setToolTip(told);
  WriteProtect->setAccessibleDescription(told);
}

void TDualListDlg::ShowUnlockedForAWhile() {
  std::optional<KeptState> kept;
  std::string err;
  UnlockedLabel->hide();
  StatusLine->show();
  unlockedWhole_.clear();
  const std::string key = state_.CurrentPassword ? state_.CurrentPassword->sealKey() : "";
  if (!ReadKeptState(services().files, state_.WindowsDir, &kept, &err, key.empty() ? nullptr : &key) || !kept)
    return;
  const std::vector<UnlockWaiting> waiting = UnlocksWaiting(Groups(), *kept, SecondsNow());
  if (waiting.empty()) return;
  QStringList names;
  for (const UnlockWaiting& w : waiting) {
    const int64_t minutes = (w.secondsLeft + 59) / 60;
    const QString left = minutes == 1 ? QStringLiteral("1 more minute")
                                      : QStringLiteral("%1 more minutes").arg(minutes);
    for (forms::ListBox* list : {SrcList, DstList})
      for (int i = 0; i < list->itemCount(); ++i)
        if (list->itemObject(i) == w.entry) {
          list->item(i)->setToolTip(QStringLiteral("Unlocked for ") + left);
          names << list->item(i)->text() + QStringLiteral(" for ") + left;
        }
  }
  const std::optional<bool> watching = WatchRuns(services().files, state_.WindowsDir, nullptr);
  const QString unwatched = watching && !*watching
                                ? QStringLiteral(" (no pmwarden-ctl watch runs to lock them again)")
                                : QString();
  const QString whole = QStringLiteral("Unlocked for a while: ") + names.join(QStringLiteral(", ")) + unwatched;
  // Too many to name in the line: how many, and the first to be locked
  // again; each group's own time is its tooltip, the whole line the
  // label's.
  const auto first = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
    return a.secondsLeft < b.secondsLeft;
  });
  const int64_t minutes = (first->secondsLeft + 59) / 60;
  unlockedWhole_ = whole;
  unlockedCounted_ =
      QStringLiteral("Unlocked for a while: %1 groups, the first for %2").arg(waiting.size())
          .arg(minutes == 1 ? QStringLiteral("1 more minute") : QStringLiteral("%1 more minutes").arg(minutes)) +
      unwatched;
  FitUnlockedLine();
  const QString both = StatusLine->toolTip().isEmpty() ? whole : whole + QLatin1Char('\n') + StatusLine->toolTip();
  UnlockedLabel->setToolTip(both);
  UnlockedLabel->setAccessibleDescription(both);
  StatusLine->hide();
  UnlockedLabel->show();
}

void TDualListDlg::FitUnlockedLine() {
  if (unlockedWhole_.isEmpty()) return;
  UnlockedLabel->setText(UnlockedLabel->fontMetrics().horizontalAdvance(unlockedWhole_) > UnlockedLabel->width()
                             ? unlockedCounted_
                             : unlockedWhole_);
}

void TDualListDlg::resizeEvent(QResizeEvent* event) {
  Form::resizeEvent(event);
  // Wider, the line below the lists may name every group again, and the
  // status line a longer path whole.
  FitUnlockedLine();
  ShowWindowsDirectory();
}

const GroupScan& TDualListDlg::Groups() const {
  static const GroupScan none;
  return state_.Opened ? state_.Opened->scan : none;
}

void TDualListDlg::RelGrpName() {
  if (!state_.Opened) return;
  state_.Opened->scan.GroupTitles.clear();
  state_.Opened->scan.GroupEntries.clear();
}

int TDualListDlg::GetFirstSelection(forms::ListBox* list) const {
  for (int i = 0; i < list->itemCount(); ++i)
    if (list->selected(i)) return i;
  return -1;
}

void TDualListDlg::MoveSelected(forms::ListBox* list, forms::ListBox* items) {
  list->moveSelectedTo(*items);
}

void TDualListDlg::SetItem(forms::ListBox* list, int index) {
  list->setFocus();
  int max = list->itemCount() - 1;
  if (index == -1)
    index = 0;
  else if (index > max)
    index = max;
  if (index >= 0 && index <= max) {
    list->setSelected(index, true);
    list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
  }
  SetButtons();
}

void TDualListDlg::SetButtons() {
  IncludeBtn->setEnabled(SrcList->itemCount() > 0);
  ExcludeBtn->setEnabled(DstList->itemCount() > 0);
  ExAllBtn->setEnabled(DstList->itemCount() > 0);
}

void TDualListDlg::IncludeBtnClick() {
  int first = GetFirstSelection(SrcList);
  if (first == -1) return;
  if (UpperCase(SrcList->itemText(first)) == "PMWARDEN" &&
      ShowMessage(services().messages, MessageKind::Confirmation,
                  "Do you really want to make PMWarden unavailable?",
                  kButtonYes | kButtonNo) != ModalResult::Yes)
    return;
  MoveSelected(SrcList, DstList);
  SetItem(SrcList, first);
}

void TDualListDlg::ExcludeBtnClick() {
  int first = GetFirstSelection(DstList);
  MoveSelected(DstList, SrcList);
  SetItem(DstList, first);
}

void TDualListDlg::ExcAllBtnClick() {
  DstList->moveAllTo(*SrcList);
  SetItem(DstList, 0);
}

// OK writes the lists and boxes into Program Manager's files. A failed save
// keeps the editor open with the lists as they are, so that the restart
// dialog, which says the locks are in place, does not follow.
EditorChoices TDualListDlg::CurrentChoices() const {
  // A restriction without a control of its own keeps its value as read.
  EditorChoices choices =
      ChoicesFromSettings(state_.Opened ? state_.Opened->settings : ProgmanSettings{});
  choices.use = ItemsOf(SrcList);
  choices.lock = ItemsOf(DstList);
  choices.restrictions[kNoRun] = CheckBox1->isChecked();
  choices.restrictions[kNoClose] = CheckBox2->isChecked();
  choices.restrictions[kNoSaveSettings] = CheckBox3->isChecked();
  choices.restrictions[kNoFileMenu] = CheckBox4->isChecked();
  choices.restrictions[kEditLevel] = SelectedEditLevel();
  choices.writeProtect = WriteProtect->isChecked();
  return choices;
}

void TDualListDlg::OKBtnClick() {
  if (!state_.Opened) {
    setModalResult(ModalResult::None);
    throw std::runtime_error("PROGMAN.INI has not been loaded.");
  }
  // One writer at a time, never over what another program wrote since
  // the file was read, never over a file a save would damage: the change
  // as pmwarden-ctl makes it, told in boxes.
  const ChangeWitness witness{"pmwarden", state_.UninstallMode ? "uninstall reset" : "OK",
                              services().log};
  // Set with the password: a running pmwarden-ctl watch keeps it. The
  // uninstall's reset is not kept: PMWarden is going, and the watch with
  // it. An account that may not read the record cannot seal it; that
  // matters only while a watch runs.
  const KeptChange keep{{}, SecondsNow(),
                        state_.CurrentPassword ? state_.CurrentPassword->sealKey() : Password().sealKey()};
  const bool keeping = !state_.UninstallMode &&
                       (!keep.sealKey.empty() ||
                        WatchRuns(services().files, state_.WindowsDir, nullptr).value_or(true));
  const ChangeOutcome change =
      ChangeInstallation(*state_.Opened, CurrentChoices(), services().files, services().env, false,
                         state_.LockWaitMilliseconds, &witness, keeping ? &keep : nullptr);
  if (!change.recordFailure.empty())
    std::fprintf(stderr, "PMWarden: %s\n", EscapeControlCharacters(change.recordFailure).c_str());
  if (change.done() && !change.keptStateError.empty())
    ShowMessage(services().messages, MessageKind::Warning,
                "PROGMAN.INI has been written, but the state could not be kept for pmwarden-ctl "
                "watch: " + change.keptStateError + ".\r\rA running watch will undo the change.",
                kButtonOK);
  switch (change.status) {
    case ChangeStatus::Written:
    case ChangeStatus::AlreadySo:
      applied_ = true;
      return;
    case ChangeStatus::Busy:
    case ChangeStatus::NotLocked:
      setModalResult(ModalResult::None);
      ShowMessage(services().messages, MessageKind::Error, change.words + ".\r\rNothing has been written.",
                  kButtonOK);
      return;
    case ChangeStatus::ChangedOnDisk:
      setModalResult(ModalResult::None);
      if (ShowMessage(services().messages, MessageKind::Confirmation, kChangedOnDiskText,
                      kButtonYes | kButtonNo) == ModalResult::Yes)
        ReloadInstallation();
      return;
    case ChangeStatus::Refused:
      setModalResult(ModalResult::None);
      ShowMessage(services().messages, MessageKind::Error, change.words + ".", kButtonOK);
      return;
    case ChangeStatus::ProgmanExeFailed:
      // A protection PROGMAN.EXE cannot take writes nothing; its box says so.
      setModalResult(ModalResult::None);
      TellProtectionFailure(services(), change.words, true);
      return;
    case ChangeStatus::NotSaved:
      setModalResult(ModalResult::None);
      throw std::runtime_error(change.words);
    case ChangeStatus::ProtectionNotSet:
      TellProtectionFailure(services(), change.words, change.progmanExeFailed);
      applied_ = true;
      return;
    case ChangeStatus::ReadBackDiffers: {
      // Written, but not as asked: said, and the editor stays open on the
      // file as it now is.
      std::string told = "PROGMAN.INI was written, but read again";
      for (size_t i = 0; i < change.differences.size(); ++i)
        told += (i ? "; " : ": ") + change.differences[i];
      setModalResult(ModalResult::None);
      ShowMessage(services().messages, MessageKind::Error, told + ".", kButtonOK);
      ShowFileAsItIs();
      return;
    }
  }
}

void TellProtectionFailure(Services& services, const std::string& error, bool progmanExe) {
  if (progmanExe)
    ShowMessage(services.messages, MessageKind::Error, "Unable to read PROGMAN.EXE", kButtonCancel);
  else
    services.app.reportError(error);
}

bool TDualListDlg::ReadInstallationAgain() {
  auto fresh = std::make_unique<Installation>();
  if (!ReadInstallation(services().files, state_.WindowsDir, fresh.get(), nullptr)) return false;
  state_.Opened = std::move(fresh);
  return true;
}

void TDualListDlg::ShowInstallation() {
  SrcList->clearItems();
  DstList->clearItems();
  SetSrcValues();
}

void TDualListDlg::ReloadInstallation() {
  // A failed read is told; the window then keeps what it shows.
  if (!ReadInstallationAgain()) {
    ShowMessage(services().messages, MessageKind::Error,
                "An error occurred while trying to read the PROGMAN.INI file.", kButtonOK);
    return;
  }
  ShowInstallation();
}

void TDualListDlg::ShowFileAsItIs() {
  // A file that cannot be read now shows as it was last read; OK then
  // finds it changed and says so. Either way, what the window held is gone.
  ReadInstallationAgain();
  ShowInstallation();
}

// What OK would write, shown and not written.
void TDualListDlg::PreviewChanges1Click() {
  if (!state_.Opened) return;
  TPreviewWindow preview(services(), this);
  preview.showChanges(PreviewOf(*state_.Opened, CurrentChoices(), services().files));
}

void TDualListDlg::CancelBtnClick() { setModalResult(ModalResult::Cancel); }

void TDualListDlg::ChangePassword1Click() {
  links_.showPasswordChange();
}

void TDualListDlg::Help2Click() { showHelp(1); }

void TDualListDlg::About1Click() {
  links_.showAbout();
}

void TDualListDlg::activated() { f(); }

void TDualListDlg::f() {
  if (checking_) return;
  checking_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{checking_};

  if (state_.Opened && state_.Opened->settings.SaveSettings != 0) {
    ShowMessage(services().messages, MessageKind::Information,
                "Save Settings on exit must be turned off before you can use PMWarden.Windows "
                "will now restart with it turned off.",
                kButtonOK);
    std::string err, protectionError;
    bool progmanExe = false;
    const Protection before = ReadProtection(state_.WindowsDir, services().files);
    SaveSettingsOff outcome = TurnSaveSettingsOff(state_.WindowsDir, WriteProtect->isChecked(),
                                                  services().files, &err, &protectionError, &progmanExe);
    if (outcome == SaveSettingsOff::TurnedOff || outcome == SaveSettingsOff::StillOn)
      if (std::string why; !RecordFileChange(state_.WindowsDir, state_.Opened->store.DiskText, before,
                                             &state_.Opened->scan,
                                             "pmwarden", "Save Settings off",
                                             outcome == SaveSettingsOff::StillOn ? "written, read back still on"
                                             : protectionError.empty()          ? "written"
                                                                                : "written, protection not as asked",
                                             services().files, services().log, false, &why))
        std::fprintf(stderr, "PMWarden: %s\n", EscapeControlCharacters(why).c_str());
    if (!protectionError.empty()) TellProtectionFailure(services(), protectionError, progmanExe);
    if (outcome == SaveSettingsOff::Refused) {
      // Nothing written, and a restart would only come back here.
      ShowMessage(services().messages, MessageKind::Error, err + ".", kButtonOK);
      services().app.endNow(1);
      setModalResult(ModalResult::Cancel);
      return;
    }
    if (outcome == SaveSettingsOff::StillOn) {
      // A restart would bring the same start back, and so on for ever.
      ShowMessage(services().messages, MessageKind::Error,
                  kSaveSettingsStillOnText + err + kSaveSettingsStillOnEnd, kButtonOK);
      services().app.endNow(1);
      setModalResult(ModalResult::Cancel);
      return;
    }
    if (outcome == SaveSettingsOff::NotWritten) services().app.reportError(err);
    // The pauses between attempts keep the windows drawn; the editor is
    // not to be used meanwhile.
    RestartPolicy policy = state_.Restart;
    policy.wait = forms::WaitWithoutBlocking;
    setEnabled(false);
    bool restarted = RestartWindowsRetrying(policy, services().env, services().app,
                                            [](const std::string& report) {
                                              std::fprintf(stderr, "PMWarden: %s\n", report.c_str());
                                            });
    setEnabled(true);
    if (!restarted) {
      ShowMessage(services().messages, MessageKind::Error, kRestartRefusedText, kButtonOK);
      services().app.endNow(1);
    }
    // Either way the program is ending; the editor is not to be used.
    setModalResult(ModalResult::Cancel);
    return;
  }
  if (state_.UninstallMode && !resetDone_) {
    resetDone_ = true;
    ResetToDefaults();
  }
}

void TDualListDlg::ResetToDefaults() {
  // The reset starts from the file as it is now.
  if (state_.Opened && ChangedOnDisk(*state_.Opened, services().files)) ReloadInstallation();
  if (state_.Opened) state_.Opened->settings.WriteProtect = 0;
  WriteProtect->setChecked(false);
  std::string err;
  bool progmanExe = false;
  if (!UnprotectProgmanIni(state_.WindowsDir, services().files, &err, &progmanExe))
    TellProtectionFailure(services(), err, progmanExe);
  ExcAllBtnClick();
  for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4}) box->setChecked(false);
  if (state_.Opened) state_.Opened->settings.Restrictions = {};
  RadioButton1->setChecked(true);
  IncludeBtn->setEnabled(false);
  for (QWidget* control : std::initializer_list<QWidget*>{
           CheckBox1, CheckBox2, CheckBox3, CheckBox4, RadioButton1, RadioButton2, RadioButton3,
           RadioButton4, RadioButton5, WriteProtect})
    control->setEnabled(false);
  // Written, the editor closes itself half a second later; not written
  // (told already), it closes at once with Abort and the uninstall stops.
  applied_ = false;
  try {
    OKBtnClick();
  } catch (const std::exception& e) {
    services().app.reportError(e.what());
  }
  if (!applied_) {
    setModalResult(ModalResult::Abort);
    return;
  }
  showMinimized();
  Timer1->setEnabled(true);
}

void TDualListDlg::Timer1Timer() {
  setModalResult(ModalResult::Cancel);
  Timer1->setEnabled(false);
}

GroupItems TDualListDlg::ItemsOf(const forms::ListBox* list) const {
  GroupItems items;
  for (int i = 0; i < list->itemCount(); ++i)
    items.push_back(GroupItem{list->itemText(i), list->itemObject(i)});
  return items;
}

void TDualListDlg::SetOptionTabStop() {
  QRadioButton* levels[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
  QRadioButton* stop = levels[SelectedEditLevel()];
  for (QRadioButton* b : levels) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

int TDualListDlg::SelectedEditLevel() const {
  const QRadioButton* levels[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4,
                                  RadioButton5};
  for (int level = 0; level < 5; ++level)
    if (levels[level]->isChecked()) return level;
  return 0;
}

}  // namespace pmw
