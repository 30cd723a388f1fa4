/*
 * Sets the application's style, font, icon and Qt's own texts, and derives the font for
 * column-aligned text from the program's font. ApplyProgramLook passes the system locale to
 * InstallQtTranslations, which asks QtTextLocale which language to load. The QApplication must
 * exist before any of it, as the settings and the translator go onto that object.
 */
#include "app/program_look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include "app/drawn_pictures.h"

namespace bexol {

void ApplyProgramLook(QApplication& app) {
  // create returns null when the style is not available; the platform's own style then stays.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(style);
  // Small CJK text, as the controls' sizes were made for a 12-pixel font.
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(12);
  app.setFont(font);
  app.setWindowIcon(ProgramIcon());
  InstallQtTranslations(app, QLocale::system());
}

QFont ColumnTextFont(const QFont& programFont) {
  QFont font = programFont;
  font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

QLocale QtTextLocale(const QLocale& userLocale) {
  if (userLocale.language() == QLocale::Chinese) return userLocale;
  return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool InstallQtTranslations(QApplication& app, const QLocale& userLocale) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(&app);
  // A Chinese locale without a translation of its own (zh_SG, say) falls back to zh_CN.
  const bool loaded =
      translator->load(QtTextLocale(userLocale), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
      translator->load(QtTextLocale(QLocale::c()), QStringLiteral("qtbase"), QStringLiteral("_"), folder);
  if (!loaded || !QCoreApplication::installTranslator(translator)) {
    // As a child of the application the translator would otherwise stay allocated, unused, until
    // the application ends.
    delete translator;
    return false;
  }
  return true;
}

}  // namespace bexol
