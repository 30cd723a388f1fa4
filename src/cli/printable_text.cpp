/*
 * Two one-pass filters for display text: the UTF-8 one builds a new string, since a replacement
 * can be longer than what it replaces, while the GBK one overwrites bytes in its own copy.
 */
#include "cli/printable_text.h"

namespace bexol::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsC0OrDel(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string PrintableText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (IsC0OrDel(c)) {
      out += kReplacement;
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // Both bytes go: C2 9B gives one U+FFFD, while C2 A9 is copied unchanged.
      out += kReplacement;  // U+0080 to U+009F, two bytes
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string PrintableGbk(std::string_view gbk) {
  std::string out(gbk);
  for (char& c : out) {
    if (IsC0OrDel(static_cast<unsigned char>(c))) c = '?';
  }
  return out;
}

}  // namespace bexol::cli
