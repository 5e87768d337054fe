#include "platform/forms/window_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>
#include <functional>
#include <optional>

namespace pmw::forms {

namespace {

// An icon that is the one `make` gives, made when it is first needed.
class DeferredIconEngine : public QIconEngine {
 public:
  explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, mode, state);
  }
  // `size` is in device pixels here, QIcon::pixmap's in logical ones.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return icon().pixmap(QSizeF(size.width() / scale, size.height() / scale).toSize(), scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  QString iconName() override { return icon().name(); }
  bool isNull() override { return icon().isNull(); }
  QString key() const override { return QStringLiteral("pmw-deferred"); }
  QIconEngine* clone() const override {
    auto* copy = new DeferredIconEngine(make_);
    copy->icon_ = icon_;
    return copy;
  }

 private:
  const QIcon& icon() {
    if (!icon_) icon_ = make_();
    return *icon_;
  }
  std::function<QIcon()> make_;
  std::optional<QIcon> icon_;
};

class WindowStyle : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    // The option lives only as long as this call: an icon asked for with
    // one is made now.
    if (option) return QProxyStyle::standardIcon(which, option, widget);
    // Both may be gone by the time the icon is drawn: the style is the
    // application's while it is, the widget none then.
    QPointer<QWidget> asker(const_cast<QWidget*>(widget));
    QPointer<QStyle> base(baseStyle());
    return QIcon(new DeferredIconEngine([base, which, asker] {
      const QStyle* style = base ? base.data() : QApplication::style();
      return style->standardIcon(which, nullptr, asker.data());
    }));
  }
};

}  // namespace

void UseWindowStyle() { QApplication::setStyle(new WindowStyle); }

}  // namespace pmw::forms
