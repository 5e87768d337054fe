#include "platform/forms/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace pmw::forms {

QPixmap ResourcePixmap(const char* name, int size) {
  QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QIcon ResourceIcon(const char* name) {
  // Every window wears one of two icons: each is drawn once, and the
  // windows share it (a QIcon is shared, not copied).
  static QHash<QString, QIcon> drawn;
  static bool cleared = [] {
    // Gone with the application, before Qt's own pixmap cache.
    qAddPostRoutine([] { drawn.clear(); });
    return true;
  }();
  (void)cleared;
  QString key = QLatin1String(name);
  if (auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap p = ResourcePixmap(name, size);
    if (p.isNull()) return {};
    icon.addPixmap(p);
  }
  drawn.insert(key, icon);
  return icon;
}

}  // namespace pmw::forms
