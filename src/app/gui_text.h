#pragma once
// The one place where system text (GBK bytes) becomes widget text (QString) and back,
// and where Windows line breaks ("\r\n") meet the widgets' "\n".
#include <QString>

#include <string>
#include <string_view>

namespace bexol {

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);
// A UTF-8 literal of the source as widget text.
inline QString Ui(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// "\r\n" -> "\n" for display; "\n" -> "\r\n" when a multi-line box is read.
QString ToWidgetLineBreaks(QString text);
QString ToSystemLineBreaks(QString text);

}  // namespace bexol
