#include "app/form_widgets.h"

#include <QPainter>
#include <QTextLayout>

namespace bexol {

QSize CompactTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  size.setHeight(std::min(size.height(), kTabBarHeight));
  return size;
}

FormTabWidget::FormTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new CompactTabBar(this)); }

void FormLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const int pixelSize = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
  const qreal step = pixelSize + 2;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  qreal y = 0;
  for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    const qreal top = y;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width());
      line.setPosition(QPointF(0, y - top));
      y += step;
    }
    layout.endLayout();
    if (paragraph.isEmpty() && y == top) y += step;
    layout.draw(&painter, QPointF(0, top));
  }
}

}  // namespace bexol
