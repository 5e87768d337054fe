/*
 * Builds the box once, in the constructor, from child widgets at fixed pixel positions; Qt deletes
 * them along with the form. The installation's names are looked up only when a directory is given,
 * and they feed both the visible lines and the description for screen readers. Showing the box
 * then centres it and puts the focus on OK.
 */
#include "editor/about_box.h"

#include "platform/forms/icons.h"
#include "platform/forms/qt_text.h"
#include "platform/windows_directory.h"

namespace pmw {

using forms::place;

TAboutBox::TAboutBox(Services& services, const std::string& windowsDir) : Form(services) {
  setUp("AboutBox", QStringLiteral("About"), 1);

  Panel1 = place(new QFrame(this), "Panel1", 8, 8, 282, 105);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ProgramIcon = place(new QLabel(Panel1), "ProgramIcon", 16, 20, 64, 64);
  ProgramIcon->setPixmap(forms::ResourcePixmap("MAINICON", 64));
  forms::describe(ProgramIcon, QStringLiteral("PMWarden icon"));
  ProductName = place(new QLabel(QStringLiteral("PMWarden"), Panel1), "ProductName", 96, 28, 170,
                      22);
  QFont big = ProductName->font();
  big.setPixelSize(16);
  big.setBold(true);
  ProductName->setFont(big);
  Version = place(new QLabel(QStringLiteral("Version 2.3"), Panel1), "Version", 96, 56, 170, 16);

  // Below the panel: which installation this is, and of what kind.
  DirectoryHeading = place(new QLabel(QStringLiteral("Windows directory:"), this), "DirectoryHeading",
                           8, 119, 282, 16);
  DirectoryLine = place(new QLabel(this), "DirectoryLine", 8, 137, 282, 16);
  KindLine = place(new QLabel(this), "KindLine", 8, 155, 282, 16);
  QString description = QStringLiteral("PMWarden Version 2.3");
  // Without a directory the heading is hidden and both lines stay blank, while the box keeps its
  // size.
  DirectoryHeading->setVisible(!windowsDir.empty());
  if (!windowsDir.empty()) {
    WindowsDirectoryNames names = NameWindowsDirectory(services.env, services.files, windowsDir);
    // A long path loses its middle, so both ends stay readable, and the tooltip holds it whole.
    // The label's width is read here, so its size must be set before.
    auto fill = [](QLabel* label, const QString& text) {
      label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
      label->setToolTip(text);
    };
    fill(DirectoryLine, forms::PathToQt(names.directory));
    fill(KindLine, forms::PathToQt(names.kind));
    description += QStringLiteral(". ") + forms::PathToQt(names.line());
  }

  OKButton =
      place(new forms::BitBtn(forms::ButtonKind::OK, this, this), "OKButton", 111, 181, 77, 27);
  // 298 is the panel's 282 plus 8 on either side; OK, 77 wide, is centred at (298 - 77) / 2,
  // rounded up to 111.
  setClientSize(298, 220);
  setAccessibleDescription(description);
}

void TAboutBox::showEvent(QShowEvent* event) {
  Form::showEvent(event);
  centreOnScreen();
  OKButton->setFocus();
}

}  // namespace pmw
