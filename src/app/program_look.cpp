#include "app/program_look.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "app/drawn_pictures.h"

namespace bexol {

void ApplyProgramLook(QApplication& app) {
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(style);
  // Small CJK text, as the controls' sizes were made for a 12-pixel font.
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(12);
  app.setFont(font);
  app.setWindowIcon(ProgramIcon());
}

}  // namespace bexol
