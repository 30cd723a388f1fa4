/*
 * Draws form text at a fixed line step instead of the font's own spacing, and caps the height of
 * tabs. FormLineStep gives the distance between lines and FormBaseline the place of the baseline
 * within one; the label and the button both build on this pair. In the label, measuring and
 * painting go through LayOutText, so the height reported and the lines drawn come from the same
 * wrapping. The button leaves its frame to the style and draws its text lines itself.
 */
#include "app/form_widgets.h"

#include <QFontInfo>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>

#include "app/gui_text.h"

namespace bexol {

// A font set in points reports a pixel size of -1, so QFontInfo is asked for the size really used.
// 12 pixels give a step of 14.
int FormLineStep(const QFont& font) {
  const int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  return pixelSize + 2;
}

int FormBaseline(const QFont& font, int step) {
  // The ink's top is negative, as it lies above the baseline. With a step of 14 and ink 11 high
  // from -10, the result is (14 - 11) / 2 + 10 = 11.
  const QRect ink = QFontMetrics(font).tightBoundingRect(Ui("国"));  // a full ideograph box
  return (step - ink.height()) / 2 - ink.top();
}

QSize CompactTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  size.setHeight(std::min(size.height(), kTabBarHeight));
  return size;
}

// The bar has to be replaced before a tab is added, which is why it happens in the constructor.
FormTabWidget::FormTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new CompactTabBar(this)); }

void FormLabel::SetLineStep(int step) {
  lineStep_ = step;
  update();
}

int FormLabel::LineStep() const { return lineStep_ > 0 ? lineStep_ : FormLineStep(font()); }

int FormLabel::TextHeight() const {
  return LayOutText([](QTextLayout&, int) {});
}

int FormLabel::LayOutText(const std::function<void(QTextLayout&, int top)>& use) const {
  const int step = LineStep();
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  int y = 0;
  for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    const int top = y;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width());
      // Positions count from the paragraph's own top, because draw() adds `top` again.
      line.setPosition(QPointF(0, y - top));
      y += step;
    }
    layout.endLayout();
    // A blank paragraph still takes one step, whether or not the layout made a line for it.
    if (paragraph.isEmpty() && y == top) y += step;
    use(layout, top);
  }
  return y;
}

void FormLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  // Each line is drawn with its baseline at its own ascent; move it to the form's baseline.
  const qreal shift = FormBaseline(font(), LineStep()) - QFontMetricsF(font()).ascent();
  LayOutText([&painter, shift](QTextLayout& layout, int top) { layout.draw(&painter, QPointF(0, top + shift)); });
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
  // Without its text the option makes the style draw the frame alone; the lines follow below at
  // the form's step.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);  // bevel, icon, focus frame

  QRect area = TextArea();
  if (isDown() || isChecked()) {
    area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  const int step = FormLineStep(font());
  const QFontMetrics metrics = fontMetrics();
  const int baselineInStep = FormBaseline(font(), step);
  // Centres the block: two lines of 14 in an area 40 high start 6 below its top.
  int y = area.top() + (area.height() - static_cast<int>(lines.size()) * step) / 2;
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  for (const QString& line : lines) {
    const int x = area.left() + (area.width() - metrics.horizontalAdvance(line)) / 2;
    painter.drawText(QPoint(x, y + baselineInStep), line);
    y += step;
  }
}

}  // namespace bexol
