#include "app/restart_dialog.h"

#include <QEvent>
#include <cstdio>

#include "platform/forms/readable_colour.h"
#include "platform/process_services.h"

namespace pmw {

using forms::place;

namespace {
constexpr const char* kLines[] = {
    "In order to establish the locks you have created, PMWarden must",
    "now restart Windows.  ",
    "If you want to change what you have set up, then select the",
    "Cancel button.",
    "Make sure that Program Manager Options",
    "Save settings on Exit",
    "is turned off (not checked).",
    "When ready to proceed, select the Restart button.",
};
constexpr int kBlueLine = 5;
}  // namespace

TRestartWindows::TRestartWindows(Services& services) : Form(services) {
  setUp("RestartWindows", QStringLiteral("Start PMWarden locks "), 4);
  setClientSize(440, 221);

  Panel1 = place(new QFrame(this), "Panel1", 8, 8, 424, 168);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QString all;
  for (int i = 0; i < int(std::size(kLines)); ++i) {
    // A blank line sets the paragraphs apart, as the text reads.
    int y = 8 + i * 18 + (i >= 2 ? 4 : 0) + (i >= 4 ? 4 : 0) + (i >= 7 ? 4 : 0);
    auto* line = place(new QLabel(QString::fromLatin1(kLines[i]), Panel1),
                       QStringLiteral("Line%1").arg(i + 1).toLatin1().constData(), 10, y, 404, 16);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Lines.push_back(line);
    all += line->text().trimmed() + QLatin1Char(' ');
  }

  BitBtn1 = place(new forms::BitBtn(forms::ButtonKind::OK, this, this,
                                    QStringLiteral("Restart Windows")),
                  "BitBtn1", 8, 183, 140, 30);
  BitBtn2 = place(new forms::BitBtn(forms::ButtonKind::Cancel, this, this,
                                    QStringLiteral("Cancel Restart")),
                  "BitBtn2", 156, 183, 140, 30);
  BitBtn3 = place(new forms::BitBtn(forms::ButtonKind::Help, this, this), "BitBtn3", 304, 183, 128,
                  30);
  BitBtn3->setHelpContext(4);
  BitBtn1->onClick = [this] { BitBtn1Click(); };
  setAccessibleDescription(all.trimmed());
  ColourTheOption();
}

void TRestartWindows::ColourTheOption() {
  // Blue where it reads on the window's background, as on the light
  // palettes the dialog was drawn for; on a dark one a lighter blue. The
  // background is the dialog's own: the panel and the labels draw none.
  // Set alone, the text colour leaves every other role to follow the dialog's.
  QPalette only;
  only.setColor(QPalette::WindowText,
                forms::ReadableOn(QColor(0, 0, 255), palette().color(QPalette::Window)));
  Lines[kBlueLine]->setPalette(only);
}

void TRestartWindows::changeEvent(QEvent* event) {
  Form::changeEvent(event);
  // A palette of the desktop's, changed while the program runs, as well.
  if (event->type() == QEvent::PaletteChange) ColourTheOption();
}

const char kRestartByHandText[] =
    "Windows must now be restarted for the new settings to take effect.\r\rNo restart command "
    "is set (PMWARDEN_RESTART_COMMAND), so PMWarden ends now: close Program Manager (or Windows, "
    "or its Wine or DOSBox session) and start it again yourself.";

std::string RestartRefusedText(const std::string& report) {
  return "Windows could not be restarted: " + report +
         ".\r\rCheck PMWARDEN_RESTART_COMMAND, the command that restarts Windows, then select "
         "Restart Windows again; or select Cancel Restart and restart Windows yourself.";
}

void TRestartWindows::BitBtn1Click() {
  Services& s = services();
  // Told before the restart is asked for: accepted without a command, it
  // ends the program at once, and no box shows after that.
  if (!s.env.variable("PMWARDEN_RESTART_COMMAND"))
    ShowMessage(s.messages, MessageKind::Information, kRestartByHandText, kButtonOK);
  std::string report;
  int accepted = ExitWindows(kEwRestartWindows, 0, s.env, s.app, &report);
  if (!report.empty()) std::fprintf(stderr, "PMWarden: %s\n", report.c_str());
  if (accepted != 0) return;
  ShowMessage(s.messages, MessageKind::Error, RestartRefusedText(report), kButtonOK);
  setModalResult(ModalResult::Abort);
}

void TRestartWindows::showEvent(QShowEvent* event) {
  Form::showEvent(event);
  centreOnScreen();
  BitBtn1->setFocus();
}

}  // namespace pmw
