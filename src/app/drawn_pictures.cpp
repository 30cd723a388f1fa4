#include "app/drawn_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/gui_text.h"

namespace bexol {

QPixmap OneStopPicture() {
  QPixmap pixmap(kOneStopPictureWidth, kOneStopPictureHeight);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, kOneStopPictureHeight);
  background.setColorAt(0, QColor(0xE5, 0x3E, 0x30));
  background.setColorAt(1, QColor(0xB0, 0x1E, 0x14));
  QPainterPath frame;
  frame.addRoundedRect(QRectF(1, 1, kOneStopPictureWidth - 2, kOneStopPictureHeight - 2), 8, 8);
  p.fillPath(frame, background);
  p.setPen(QPen(QColor(0xFF, 0xD7, 0x00), 2));
  p.drawPath(frame);

  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(24);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0xFF, 0xF3, 0xC4));
  p.drawText(QRect(0, 10, kOneStopPictureWidth, 60), Qt::AlignCenter, Ui("一条龙"));
  font.setPixelSize(26);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 58, kOneStopPictureWidth, 44), Qt::AlignCenter, Ui("服务"));
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xE5, 0x3E, 0x30));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(size * 3 / 4);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, Ui("试"));
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace bexol
