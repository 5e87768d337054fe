#include "editor/about_box.h"

#include "platform/forms/icons.h"

namespace pmw {

using forms::place;

TAboutBox::TAboutBox(Services& services) : Form(services) {
  setUp("AboutBox", QStringLiteral("About"), 1);
  setClientSize(298, 164);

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

  OKButton =
      place(new forms::BitBtn(forms::ButtonKind::OK, this, this), "OKButton", 111, 125, 77, 27);
  setAccessibleDescription(QStringLiteral("PMWarden Version 2.3"));
}

void TAboutBox::showEvent(QShowEvent* event) {
  Form::showEvent(event);
  centreOnScreen();
  OKButton->setFocus();
}

}  // namespace pmw
