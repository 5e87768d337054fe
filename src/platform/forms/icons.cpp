#include "platform/forms/icons.h"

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
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap p = ResourcePixmap(name, size);
    if (p.isNull()) return {};
    icon.addPixmap(p);
  }
  return icon;
}

}  // namespace pmw::forms
