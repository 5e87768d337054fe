#include "app/intro_window.h"

#include "app/startup_loading.h"
#include "platform/forms/icons.h"

namespace pmw {

using forms::place;

TIntroPage::TIntroPage(ProgramState& state, Services& services, ProgramWindows& windows)
    : Form(services), state_(state), windows_(windows) {
  setUp("IntroPage", QStringLiteral("PMWarden"), 2);
  setClientSize(512, 309);

  Panel1 = place(new QFrame(this), "Panel1", 0, 0, 512, 309);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel3 = place(new QFrame(Panel1), "Panel3", 4, 4, 504, 41);
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Label1 = place(new QLabel(QStringLiteral("PMWarden 2.3 - a program manager utility"), Panel3),
                 "Label1", 2, 2, 500, 37);
  Label1->setAlignment(Qt::AlignCenter);
  QFont heading = Label1->font();
  heading.setPixelSize(16);
  heading.setBold(true);
  Label1->setFont(heading);

  Image1 = place(new QLabel(Panel1), "Image1", 224, 120, 64, 64);
  Image1->setPixmap(forms::ResourcePixmap("MAINICON", 64));
  forms::describe(Image1, QStringLiteral("PMWarden icon"));

  BitBtn1 = place(new forms::BitBtn(forms::ButtonKind::OK, this, Panel1), "BitBtn1", 407, 257,
                  89, 33);
  BitBtn2 = place(new forms::BitBtn(forms::ButtonKind::Cancel, this, Panel1, QStringLiteral("Exit")),
                  "BitBtn2", 308, 258, 89, 33);
  forms::describe(BitBtn1, BitBtn1->text(), QStringLiteral("Go on to the lock editor"));
  forms::describe(BitBtn2, BitBtn2->text(), QStringLiteral("End PMWarden"));
  BitBtn1->onClick = [this] {
    if (onOK) onOK();
  };
  BitBtn2->onClick = [this] { BitBtn2Click(); };
  setTabOrder(BitBtn1, BitBtn2);

  Timer1 = new forms::Timer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(10000);
  Timer1->setEnabled(false);
  Timer1->onTimer = [this] { Timer1Timer(); };
  setAccessibleDescription(Label1->text());

  dispatch([this] { ReadFile(state_, this->services()); });
}

TIntroPage::~TIntroPage() { CloseFile(state_); }

void TIntroPage::BitBtn2Click() { close(); }

void TIntroPage::Timer1Timer() {
  services().app.restore();
  Timer1->setEnabled(false);
}

void TIntroPage::activated() {
  if (onActivate) onActivate();
}

void TIntroPage::showEvent(QShowEvent* event) {
  Form::showEvent(event);
  centreOnScreen();
  BitBtn1->setFocus();
}

}  // namespace pmw
