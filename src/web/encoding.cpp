/*
 * Converts between GBK, UTF-8 and UTF-16 and decodes script escapes, with UTF-16 as the middle
 * step of the conversions. Most results are cut at the first zero, as a zero-terminated buffer
 * would be read. DecodeUnicodeEscapes works in two stages, first DecodeStringLiteral for the
 * backslash escapes and then Unescape for the percent escapes, and falls back to BytesAsUtf16Text
 * when these yield nothing.
 */
#include "web/encoding.h"

#include <optional>

#include "parse/regex_object.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

// The result is a view into the caller's text, so it must be copied before that text goes away.
std::string_view UpToZero(std::string_view text) {
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::u16string_view UpToZero(std::u16string_view text) {
  const size_t zero = text.find(u'\0');
  return zero == std::u16string_view::npos ? text : text.substr(0, zero);
}

bool IsGbkCodePage(int codePage) { return codePage == kCodePageGbk || codePage == kCodePageSystem; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of `count` hex digits at `at`, or -1.
int HexAt(std::u16string_view s, size_t at, size_t count) {
  // All the digits must be present; a run cut short by the end of the text counts as malformed and
  // is not read as a smaller number.
  if (at + count > s.size()) return -1;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const int digit = HexValue(s[at + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsLineTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// The body of a single-quoted script string literal, decoded; nullopt where the engine
// would report a syntax error (a line break, a quote, or a backslash at the very end).
std::optional<std::u16string> DecodeStringLiteral(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // Only raw characters are tested here. A quote or line break produced by an escape is appended
    // without ending the literal.
    if (IsLineTerminator(c) || c == u'\'') return std::nullopt;
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    const char16_t e = s[i];
    switch (e) {
      case u'b': out.push_back(u'\b'); break;
      case u'f': out.push_back(u'\f'); break;
      case u'n': out.push_back(u'\n'); break;
      case u'r': out.push_back(u'\r'); break;
      case u't': out.push_back(u'\t'); break;
      case u'v': out.push_back(u'\v'); break;
      case u'x':
      case u'u': {
        const size_t digits = e == u'x' ? 2 : 4;
        const int value = HexAt(s, i + 1, digits);
        if (value < 0) {
          out.push_back(e);  // the engine of that era took a malformed escape literally
        } else {
          out.push_back(static_cast<char16_t>(value));
          // The loop's own increment then moves past the last digit. A malformed escape skips
          // nothing, so "\xZ1" gives "xZ1".
          i += digits;
        }
        break;
      }
      default:
        if (IsLineTerminator(e)) return std::nullopt;
        if (e >= u'0' && e <= u'7') {  // legacy octal escape: up to three digits, at most 0377
          int value = e - u'0';
          // Three digits fit one byte only when the first is 0 to 3, since octal 377 is 255.
          // "\101" gives 65, the letter A, while "\477" takes just "47", which is 39, and leaves
          // the last "7" as plain text.
          const size_t maxDigits = e <= u'3' ? 3 : 2;
          size_t used = 1;
          while (used < maxDigits && i + 1 < s.size() && s[i + 1] >= u'0' && s[i + 1] <= u'7') {
            value = value * 8 + (s[++i] - u'0');
            ++used;
          }
          out.push_back(static_cast<char16_t>(value));
        } else {
          out.push_back(e);
        }
    }
  }
  return out;
}

// The script engine's global unescape: %uHHHH and %HH decoded, any other "%" kept.
std::u16string Unescape(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'%') {
      if (i + 1 < s.size() && s[i + 1] == u'u') {
        // When the four digits are malformed, control falls through to the two-digit form, which
        // fails at the "u", so the "%" is kept.
        const int value = HexAt(s, i + 2, 4);
        if (value >= 0) {
          out.push_back(static_cast<char16_t>(value));
          // Five here and one from the loop pass the six units of "%uHHHH"; the output is not
          // scanned again, so a decoded "%" starts no new escape.
          i += 5;
          continue;
        }
      }
      const int value = HexAt(s, i + 1, 2);
      if (value >= 0) {
        out.push_back(static_cast<char16_t>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::u16string MultiByteToUtf16(std::string_view text, int codePage) {
  std::u16string out;
  if (codePage == kCodePageUtf8) {
    out = Utf8ToUtf16(UpToZero(text));
  } else if (IsGbkCodePage(codePage)) {
    out = GbkToUtf16(UpToZero(text));
  } else {
    return out;
  }
  // An empty text in a known code page therefore gives a buffer of one unit, which tells it apart
  // from the empty buffer of an unknown code page.
  out.push_back(u'\0');
  return out;
}

std::string Utf16ToMultiByte(std::u16string_view buffer, int codePage) {
  const std::u16string_view units = UpToZero(buffer);
  if (codePage == kCodePageUtf8) return Utf16ToUtf8(units);
  if (IsGbkCodePage(codePage)) return Utf16ToGbk(units);
  return "";
}

std::string Utf8BytesToGbk(std::string_view bytes) {
  if (bytes.empty()) return "";
  // The view refers to a temporary that lives until the end of this statement, so the copy into a
  // string has to be made here.
  return std::string(UpToZero(Utf16ToGbk(Utf8ToUtf16(bytes))));
}

std::string BytesAsUtf16Text(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') bytes.remove_prefix(2);
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over the high
    // half. The bytes 2D 4E give the unit 0x4E2D.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return Utf16ToGbk(UpToZero(units));
}

std::string DecodeUnicodeEscapes(std::string_view input) {
  static const std::string rightQuote = Gbk("’");
  // A literal cannot hold a line break, so each CR LF pair travels as "{$}" and is restored at the
  // end. A lone CR or LF left in the text makes the literal fail.
  std::string text = ReplaceAll(input, "\r\n", "{$}");
  if (!text.empty() && text[0] == '\r') text.erase(0, 1);
  text = ReplaceAll(text, "\\u", "%u");
  // A plain apostrophe would end the literal, so it is swapped for the right quote until decoding
  // is done.
  text = ReplaceAll(text, "'", rightQuote);

  std::string result;
  if (const auto literal = DecodeStringLiteral(GbkToUtf16(text))) {
    result = std::string(UpToZero(Utf16ToGbk(Unescape(*literal))));
  }
  // An empty result covers both a failed literal and one that decodes to nothing. The fallback
  // reads the text with the replacements above already made.
  if (result.empty()) result = BytesAsUtf16Text(text);
  return ReplaceAll(ReplaceAll(result, rightQuote, "'"), "{$}", "\r\n");
}

std::string NonAsciiCharacters(std::string_view text, bool removeWhitespace) {
  RegexObject regex;
  regex.Search("[^\\x20-\\x7f]", std::string(text));
  std::string result;
  const int count = regex.MatchCount();
  // Matches are numbered from 1, and they are all collected before the second search reuses the
  // same regex object.
  for (int i = 1; i <= count; ++i) result += regex.GetMatch(i);
  if (removeWhitespace) {
    regex.Search("\\s", result);
    result = regex.Replace("");
  }
  return result;
}

}  // namespace bexol
