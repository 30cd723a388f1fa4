#pragma once
// Conversions between the system's GBK text, UTF-8 answers, UTF-16 buffers and "\u"
// escapes. Utf8ToGbk and GbkToUtf8 come from text/convert.h.
#include <string>
#include <string_view>

#include "text/convert.h"

namespace bexol {

inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageSystem = 0;  // CP_ACP: the system code page, GBK

// The text up to its first zero byte, converted from the code page into UTF-16; the
// buffer ends with one zero unit. An unknown code page gives an empty buffer.
std::u16string MultiByteToUtf16(std::string_view text, int codePage = kCodePageUtf8);
// The units up to the first zero unit, converted into the code page ('?' for characters
// it cannot represent). An unknown code page gives "".
std::string Utf16ToMultiByte(std::u16string_view buffer, int codePage = kCodePageSystem);

// Exactly these UTF-8 bytes as GBK text, cut at the first zero byte; "" for no bytes.
std::string Utf8BytesToGbk(std::string_view bytes);

// The bytes read as UTF-16LE (a leading byte-order mark skipped, an odd last byte
// ignored), as GBK text up to the first zero unit.
std::string BytesAsUtf16Text(std::string_view bytes);

// "\u" escapes (and "%uHHHH", "%HH", the string-literal backslash escapes) decoded the
// way the script engine's unescape over a single-quoted literal does; a text that such a
// literal cannot hold falls back to BytesAsUtf16Text. CR LF pairs are kept.
std::string DecodeUnicodeEscapes(std::string_view text);

// The characters outside U+0020..U+007F, in order; with `removeWhitespace` the white
// space among them (CR, LF, TAB, ...) dropped as well.
std::string NonAsciiCharacters(std::string_view text, bool removeWhitespace = false);

}  // namespace bexol
