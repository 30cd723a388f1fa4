/*
 * Draws the one-stop button's picture and the program icon with QPainter, both from fixed design
 * sizes that are scaled to the pixels asked for. Render runs one of the two draw functions on a
 * transparent pixmap, and the icon engine calls it for the size a QIcon wants, so no bitmap is
 * enlarged. Sizes passed to Render are device pixels; the device pixel ratio is attached only
 * after drawing.
 */
#include "app/drawn_pictures.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>


#include "app/gui_text.h"

namespace bexol {
namespace {

using DrawFunction = void (*)(QPainter&, QSizeF);

// Drawn in logical units; the painter's scale maps them onto the pixmap's pixels.
void DrawOneStop(QPainter& p, QSizeF size) {
  // A 176 by 226 pixmap gives a scale of 2, so the coordinates below stay within 88 by 113
  // whatever the ratio.
  p.scale(size.width() / kOneStopPictureWidth, size.height() / kOneStopPictureHeight);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient background(0, 0, 0, kOneStopPictureHeight);
  background.setColorAt(0, QColor(0xE5, 0x3E, 0x30));
  background.setColorAt(1, QColor(0xB0, 0x1E, 0x14));
  QPainterPath frame;
  // Inset by 1 because the 2-wide pen is centred on the path: the border then reaches from 0 to 88
  // and is not cut at the edge.
  frame.addRoundedRect(QRectF(1, 1, kOneStopPictureWidth - 2, kOneStopPictureHeight - 2), 8, 8);
  p.fillPath(frame, background);
  p.setPen(QPen(QColor(0xFF, 0xD7, 0x00), 2));
  p.drawPath(frame);

  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(24);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0xFF, 0xF3, 0xC4));
  p.drawText(QRectF(0, 10, kOneStopPictureWidth, 60), Qt::AlignCenter, Ui("一条龙"));
  font.setPixelSize(26);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 58, kOneStopPictureWidth, 44), Qt::AlignCenter, Ui("服务"));
}

constexpr int kIconDesignSize = 64;

void DrawProgramIcon(QPainter& p, QSizeF size) {
  p.scale(size.width() / kIconDesignSize, size.height() / kIconDesignSize);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setBrush(QColor(0xE5, 0x3E, 0x30));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, kIconDesignSize, kIconDesignSize), kIconDesignSize * 0.2, kIconDesignSize * 0.2);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(kIconDesignSize * 3 / 4);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, kIconDesignSize, kIconDesignSize), Qt::AlignCenter, Ui("试"));
}

// `pixelSize` device pixels, shown at `ratio`.
QPixmap Render(DrawFunction draw, QSize pixelSize, qreal ratio) {
  QPixmap pixmap(pixelSize);
  pixmap.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is changed again and returned.
    QPainter p(&pixmap);
    draw(p, QSizeF(pixelSize));
  }
  // Set last: on a pixmap that already carried a ratio, QPainter would scale the coordinates a
  // second time.
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

// An icon that draws its picture at the pixel size it is asked for, instead of scaling a
// stored bitmap; a disabled control gets the style's greyed form of it.
class DrawnIconEngine : public QIconEngine {
 public:
  DrawnIconEngine(DrawFunction draw, QList<QSize> sizes) : draw_(draw), sizes_(std::move(sizes)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 32 by 32 rect at ratio 1.5 is drawn as 48 by 48 pixels and fills the rect one to one.
    painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  // `size` is in device pixels: QIcon has already multiplied it by the ratio.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    if (size.isEmpty()) return {};
    QPixmap pixmap = Render(draw_, size, 1.0);
    if (mode == QIcon::Disabled) {
      QStyleOption option;
      option.palette = QApplication::palette();
      pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
    }
    // Set after the greying step, so normal and disabled pictures alike carry the ratio.
    pixmap.setDevicePixelRatio(scale > 0 ? scale : 1.0);
    return pixmap;
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }
  QIconEngine* clone() const override { return new DrawnIconEngine(*this); }
  QString key() const override { return QStringLiteral("bexol-drawn"); }

 private:
  DrawFunction draw_;
  QList<QSize> sizes_;
};

}  // namespace

QPixmap OneStopPicture(qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const QSize logical(kOneStopPictureWidth, kOneStopPictureHeight);
  // At 1.25 this asks for 110 by 141 pixels: 113 * 1.25 = 141.25 is rounded.
  return Render(DrawOneStop, (QSizeF(logical) * ratio).toSize(), ratio);
}

QIcon OneStopIcon() {
  // QIcon takes ownership of the engine, so it is not deleted here.
  return QIcon(new DrawnIconEngine(DrawOneStop, {QSize(kOneStopPictureWidth, kOneStopPictureHeight)}));
}

QIcon ProgramIcon() {
  return QIcon(new DrawnIconEngine(DrawProgramIcon, {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64),
                                                     QSize(128, 128)}));
}

}  // namespace bexol
