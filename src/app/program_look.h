#pragma once
// The look and language shared by the program, its tests and its screenshots.
#include <QFont>
#include <QLocale>

class QApplication;

namespace bexol {

// Style, the 12-pixel CJK font, the icon and Qt's own Chinese texts.
void ApplyProgramLook(QApplication& app);

// The monospaced CJK face of the program's font family at the same size, in which a
// Chinese character is exactly two Latin ones wide, for texts aligned with spaces.
QFont ColumnTextFont(const QFont& programFont);

// The language of Qt's own texts (context menus, standard dialogs): the user's locale
// when it is Chinese, else zh_CN, as the whole program speaks Chinese.
QLocale QtTextLocale(const QLocale& userLocale);
// Loads Qt's translations for QtTextLocale(userLocale) into the application; false when
// none could be found.
bool InstallQtTranslations(QApplication& app, const QLocale& userLocale);

}  // namespace bexol
