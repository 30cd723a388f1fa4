/*
 * Converts between GBK bytes and QString by way of UTF-16, and between the two forms of line
 * break.
 */
#include "app/gui_text.h"

#include "text/convert.h"

namespace bexol {

QString FromGbk(std::string_view gbk) {
  const std::u16string utf16 = GbkToUtf16(gbk);
  return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

std::string ToGbk(const QString& text) {
  return Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

QString ToWidgetLineBreaks(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QString ToSystemLineBreaks(QString text) {
  // Existing "\r\n" pairs are folded first; otherwise the second replacement would turn them into
  // "\r\r\n".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

}  // namespace bexol
