#include "app/form_widgets.h"

#include <QFontInfo>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

#include <cmath>

namespace bexol {

int FormLineStep(const QFont& font) {
  const int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  return pixelSize + 2;
}

QSize CompactTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  size.setHeight(std::min(size.height(), kTabBarHeight));
  return size;
}

FormTabWidget::FormTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new CompactTabBar(this)); }

void FormLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const qreal step = FormLineStep(font());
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

QSize FormButton::TextExtent() const {
  const QStringList lines = text().split(QLatin1Char('\n'));
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, fontMetrics().horizontalAdvance(line));
  return {widest, static_cast<int>(lines.size()) * FormLineStep(font())};
}

QRect FormButton::TextArea() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void FormButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QStringList lines = option.text.split(QLatin1Char('\n'));
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);  // bevel, icon, focus frame

  QRect area = TextArea();
  if (isDown() || isChecked()) {
    area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  const int step = FormLineStep(font());
  const QFontMetrics metrics = fontMetrics();
  // The ink of the lines (not the font's loose ascent and descent) is centred in each step.
  int inkTop = 0;
  int inkBottom = 0;
  for (const QString& line : lines) {
    const QRect ink = metrics.tightBoundingRect(line);
    if (ink.isEmpty()) continue;
    inkTop = std::min(inkTop, ink.top());
    inkBottom = std::max(inkBottom, ink.bottom() + 1);
  }
  const int baselineInStep = (step - (inkBottom - inkTop)) / 2 - inkTop;
  int y = area.top() + (area.height() - static_cast<int>(lines.size()) * step) / 2;
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  for (const QString& line : lines) {
    const int x = area.left() + (area.width() - metrics.horizontalAdvance(line)) / 2;
    painter.drawText(QPoint(x, y + baselineInStep), line);
    y += step;
  }
}

}  // namespace bexol
