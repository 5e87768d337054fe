#include "platform/forms/window_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolButton>

namespace pmw::forms {
namespace {

QImage picture(const QIcon& icon, int size) { return icon.pixmap(QSize(size, size)).toImage(); }

// A standard icon the style defers is, once drawn or measured, the one the
// platform's style gives, at every size, and in every copy.
TEST(WindowStyle, ADeferredStandardIconIsThePlatformsOwn) {
  auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
  ASSERT_NE(proxy, nullptr) << "the test program sets the windows' style";
  const QStyle* base = proxy->baseStyle();
  for (QStyle::StandardPixmap which :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxWarning,
        QStyle::SP_DialogOkButton, QStyle::SP_ArrowRight}) {
    SCOPED_TRACE(static_cast<int>(which));
    const QIcon deferred = proxy->standardIcon(which);
    const QIcon own = base->standardIcon(which);
    ASSERT_FALSE(own.isNull());
    const QIcon copy = deferred;
    EXPECT_FALSE(deferred.isNull());
    EXPECT_EQ(deferred.availableSizes(), own.availableSizes());
    for (int size : {16, 24, 32}) {
      EXPECT_EQ(deferred.actualSize(QSize(size, size)), own.actualSize(QSize(size, size)));
      EXPECT_EQ(picture(deferred, size), picture(own, size));
      EXPECT_EQ(picture(copy, size), picture(own, size));
    }
  }
}

// A menu bar too narrow for its menus shows its overflow button, with its
// icon.
TEST(WindowStyle, ANarrowMenuBarShowsItsOverflowIcon) {
  QWidget window;
  auto* bar = new QMenuBar(&window);
  for (const char* name : {"&File", "&Edit", "&Options", "&Window", "&Help"}) bar->addMenu(QString::fromLatin1(name));
  bar->setGeometry(0, 0, 60, 24);
  window.resize(60, 40);
  window.show();
  QApplication::processEvents();
  auto* overflow = bar->findChild<QToolButton*>();
  ASSERT_NE(overflow, nullptr);
  EXPECT_TRUE(overflow->isVisible());
  const QIcon own = qobject_cast<QProxyStyle*>(QApplication::style())
                        ->baseStyle()
                        ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  EXPECT_EQ(picture(overflow->icon(), 16), picture(own, 16));
}

}  // namespace
}  // namespace pmw::forms
