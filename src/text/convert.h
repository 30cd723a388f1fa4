#pragma once
// Conversions between the system's GBK text, UTF-8 and UTF-16 (over glibc iconv).
// Unrepresentable characters become '?'; invalid input becomes U+FFFD first.
#include <string>
#include <string_view>

namespace bexol {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// UTF-8 -> GBK, up to the first zero byte (where a text ends); GBK -> UTF-8 takes the bytes whole.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// A UTF-8 literal of the source (log line, mark, default) as system text.
inline std::string Gbk(std::string_view utf8Literal) { return Utf8ToGbk(utf8Literal); }

}  // namespace bexol
