/*
 * Writes and reads %XX escapes byte by byte, with the change between GBK and UTF-8 kept outside
 * the loops: before escaping and after unescaping.
 */
#include "remote/percent_codec.h"

#include "text/convert.h"

namespace bexol {
namespace {

bool KeptAsIs(unsigned char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string PercentEncodeForSigning(std::string_view text, bool keepSafe, bool utf8) {
  if (text.empty()) return "";
  const std::string bytes = utf8 ? GbkToUtf8(text) : std::string(text);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    // Unsigned, so that bytes from 0x80 up give digit indexes from 0 to 15 and not negative ones.
    const auto c = static_cast<unsigned char>(ch);
    if (keepSafe && KeptAsIs(c)) {
      out += ch;
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    }
  }
  return out;
}

std::string PercentDecode(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Decoded bytes are not scanned again: "%2541" becomes "%41". A trailing "%4" is too short and
    // is copied.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Converted only now, as the bytes of one character may be spread over several escapes.
  return utf8 ? Utf8ToGbk(out) : out;
}

}  // namespace bexol
