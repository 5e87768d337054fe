/*
 * Shows help topics in a single window that is built on the first showTopic and reused for each
 * later one. A topic's text becomes HTML whose links carry a topic number. Clicks on those links
 * and on the Contents button leave through openContext, since this code only displays the topic it
 * is handed.
 */
#include "platform/forms/help_window.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/forms/form.h"
#include "platform/forms/qt_text.h"

namespace pmw::forms {

QString HelpTopicHtml(const HelpTopic& topic) {
  // Escaping comes before the links are made, so markup in the text shows as text while the
  // anchors added next stay live. Brackets, parentheses and # survive escaping: [Locks](#12) still
  // matches and becomes an anchor reading Locks that points to #12.
  QString body = ToQt(topic.text).toHtmlEscaped();
  static const QRegularExpression link(QStringLiteral(R"(\[([^\]\n]+)\]\(#(\d+)\))"));
  body.replace(link, QStringLiteral(R"(<a href="#\2">\1</a>)"));
  return QStringLiteral("<h3>%1</h3><div style=\"white-space: pre-wrap\">%2</div>")
      .arg(ToQt(topic.title).toHtmlEscaped(), body);
}

WindowHelpViewer::WindowHelpViewer() = default;

// The window has no parent to delete it; its browser and buttons go with it.
WindowHelpViewer::~WindowHelpViewer() { delete window_; }

void WindowHelpViewer::makeWindow() {
  window_ = new QDialog;
  window_->setObjectName(QStringLiteral("HelpWindow"));
  window_->setWindowTitle(QStringLiteral("PMWarden Help"));
  window_->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  window_->resize(560, 420);
  describe(window_, window_->windowTitle());

  browser_ = new QTextBrowser(window_);
  browser_->setObjectName(QStringLiteral("HelpText"));
  // The browser must not follow #12 itself, as that would look for an anchor inside the current
  // topic; it only reports the click.
  browser_->setOpenLinks(false);
  describe(browser_, QStringLiteral("Help topic"));
  QObject::connect(browser_, &QTextBrowser::anchorClicked, window_, [this](const QUrl& url) {
    bool ok = false;
    int context = url.fragment().toInt(&ok);
    if (ok && openContext) openContext(context);
  });

  auto* contents = new QPushButton(QStringLiteral("&Contents"), window_);
  contents->setObjectName(QStringLiteral("ContentsButton"));
  contents->setAutoDefault(false);
  describe(contents, contents->text(), QStringLiteral("Show the list of help topics"));
  QObject::connect(contents, &QPushButton::clicked, window_, [this] {
    if (openContext) openContext(1);
  });
  auto* close = new QPushButton(QStringLiteral("C&lose"), window_);
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setAutoDefault(false);
  describe(close, close->text());
  QObject::connect(close, &QPushButton::clicked, window_, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* column = new QVBoxLayout(window_);
  column->addLayout(buttons);
  column->addWidget(browser_);
}

void WindowHelpViewer::showTopic(const HelpTopic& topic) {
  if (!window_) makeWindow();
  context_ = topic.context;
  browser_->setHtml(HelpTopicHtml(topic));
  // Also the way back in while exec() below is running: a topic asked for from the open window
  // replaces the text and returns, so no second modal loop starts.
  if (window_->isVisible()) {
    window_->raise();
    window_->activateWindow();
    return;
  }
  // Asked from a modal window, help must answer input too: it then runs as
  // a modal window of its own until closed.
  if (QApplication::activeModalWidget()) {
    window_->setWindowModality(Qt::ApplicationModal);
    window_->exec();
    // The window is reused, so left modal it would block the other windows the next time it is
    // merely shown.
    window_->setWindowModality(Qt::NonModal);
  } else {
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
}

}  // namespace pmw::forms
