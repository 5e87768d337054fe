#include "platform/forms/window_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>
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

// On a screen of more than one device pixel a pixel, as a tool button
// asks for it, the deferred icon is the platform's own too.
TEST(WindowStyle, ADeferredStandardIconIsThePlatformsOwnAtEveryPixelRatio) {
  auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  const QStyle* base = proxy->baseStyle();
  for (QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_DialogOkButton})
    for (qreal ratio : {1.5, 2.0})
      for (int size : {16, 32}) {
        SCOPED_TRACE(std::to_string(which) + " at " + std::to_string(ratio) + ", " + std::to_string(size));
        const QPixmap deferred = proxy->standardIcon(which).pixmap(QSize(size, size), ratio);
        const QPixmap own = base->standardIcon(which).pixmap(QSize(size, size), ratio);
        EXPECT_EQ(deferred.size(), own.size());
        EXPECT_EQ(deferred.devicePixelRatio(), own.devicePixelRatio());
        EXPECT_EQ(deferred.toImage(), own.toImage());
      }
}

// An icon asked for before the style is replaced, and drawn after, is
// drawn by the style there is then.
TEST(WindowStyle, ADeferredIconOutlivesItsStyle) {
  const QIcon deferred = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QImage drawn = picture(deferred, 16);
  const QImage own = picture(QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16);
  UseWindowStyle();  // as the other tests have it
  EXPECT_FALSE(drawn.isNull());
  EXPECT_EQ(drawn, own);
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
