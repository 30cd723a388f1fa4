/*
 * Builds a fixed-size window from a picture with four transparent labels laid over it, two
 * captions and two counter values. The picture is loaded from the configured path, or drawn here
 * when the path is empty or does not load. The counter labels are made first and filled afterwards
 * through their object names, so the names in the label table and those in the counter code must
 * stay the same.
 */
#include "app/like_window.h"

#include <QDir>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/gui_text.h"
#include "app/main_window.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "remote/hosted_service.h"
#include "text/convert.h"

namespace bexol {
namespace {

struct LabelSpec {
  const char* name;
  QRect place;
  const char* text;
};
constexpr LabelSpec kLabels[] = {
    {"透明标签1", QRect(24, 320, 80, 28), "今日已被点赞"},
    {"透明标签2", QRect(107, 314, 48, 40), ""},
    {"透明标签3", QRect(24, 350, 80, 28), "累计已被点赞"},
    {"透明标签4", QRect(107, 344, 48, 40), ""},
};

// Stands in for the appreciation code when the installation supplies none: a card with a
// code-like pattern above and room below for the counters.
QPixmap PlaceholderPicture() {
  QPixmap pixmap(kLikePictureWidth, kLikePictureHeight);
  pixmap.fill(QColor(0xF6, 0xF6, 0xF6));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(6, 6, kLikePictureWidth - 12, kLikePictureHeight - 12), 12, 12);
  p.fillPath(card, Qt::white);
  p.setPen(QPen(QColor(0x1A, 0xAD, 0x19), 3));
  p.drawPath(card);

  const QRect code(96, 40, 180, 180);
  p.fillRect(code.adjusted(-8, -8, 8, 8), Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x22, 0x22, 0x22));
  // 180 pixels over 18 cells gives squares of 10 pixels.
  const int cell = code.width() / 18;
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 18; ++x) {
      const bool finder = (x < 5 && y < 5) || (x > 12 && y < 5) || (x < 5 && y > 12);
      // Modulo 13 maps columns and rows 13 to 17 onto 0 to 4, so one test draws the three corner
      // marks: an outer ring plus the centre cell (2, 2).
      const bool ring = finder && (x % 13 == 0 || x % 13 == 4 || y % 13 == 0 || y % 13 == 4 || (x % 13 == 2 && y % 13 == 2));
      // A fixed formula rather than random dots keeps the picture the same each time: cell (5, 0)
      // gives 35 % 5 = 0 and is filled, (6, 0) gives 42 % 5 = 2 and stays empty.
      const bool dot = !finder && ((x * 7 + y * 11 + x * y) % 5 < 2);
      if (ring || dot) p.drawRect(code.left() + x * cell, code.top() + y * cell, cell, cell);
    }
  }
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(18);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1A, 0xAD, 0x19));
  p.drawText(QRect(0, 236, kLikePictureWidth, 30), Qt::AlignCenter, Ui("微信赞赏码"));
  font.setPixelSize(13);
  font.setBold(false);
  p.setFont(font);
  p.setPen(QColor(0x88, 0x88, 0x88));
  p.drawText(QRect(0, 266, kLikePictureWidth, 24), Qt::AlignCenter, Ui("（未提供图片）"));
  return pixmap;
}

}  // namespace

QPixmap LikePicture(const Context& context) {
  const QString path = FromGbk(context.Sites().likePicture);
  if (!path.isEmpty()) {
    const QString full = QDir::isRelativePath(path) ? QDir(FromGbk(context.SettingsDirectory())).filePath(path) : path;
    QPixmap picture(full);
    // The picture is stretched to the exact size without keeping its proportions, so the labels'
    // fixed places still fit it.
    if (!picture.isNull()) return picture.scaled(kLikePictureWidth, kLikePictureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return PlaceholderPicture();
}

LikeWindow::LikeWindow(Context& context) : QWidget(nullptr), context_(context) {
  setObjectName(QStringLiteral("LikeWindow"));
  // The window has no parent to delete it, so closing it must free it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Ui("  微信赞赏码 扫一扫领取点赞成就"));
  setFixedSize(kLikeWindowWidth, kLikeWindowHeight);

  auto* picture = new QLabel(this);
  picture->setObjectName(Ui("赞赏码图片"));
  picture->setGeometry((kLikeWindowWidth - kLikePictureWidth) / 2, (kLikeWindowHeight - kLikePictureHeight) / 2,
                       kLikePictureWidth, kLikePictureHeight);
  picture->setPixmap(LikePicture(context));

  for (const LabelSpec& spec : kLabels) {
    auto* label = new QLabel(this);
    label->setObjectName(Ui(spec.name));
    label->setGeometry(spec.place);
    label->setTextFormat(Qt::PlainText);  // a counter value from the service is never markup
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setText(Ui(spec.text));
    // The labels have to lie above the picture, which is their sibling and covers the same area.
    label->raise();
  }
  ShowLikeCounters();
}

void LikeWindow::ShowLikeCounters() {
  // The suffix is GBK like the counter text it is joined to, so the conversion sees a single
  // encoding.
  const std::string times = Gbk(" 次");
  // The lookup result is used unchecked: this may run only after the labels exist.
  findChild<QLabel*>(Ui("透明标签2"))->setText(FromGbk(BumpCounter(context_, kDayCounter) + times));
  findChild<QLabel*>(Ui("透明标签4"))->setText(FromGbk(BumpCounter(context_, kTotalCounter) + times));
}

void OpenLikeWindow(Context& context, MainWindow& window) {
  auto* like = new LikeWindow(context);
  like->show();
  window.SetEnabled(controls::kLikeButton, false);
}

}  // namespace bexol
