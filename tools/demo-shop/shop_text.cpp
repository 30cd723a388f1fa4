#include "demo-shop/shop_text.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace bexol::demoshop {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Malformed escapes such as "%zz" or a trailing "%4" are copied unchanged. With plusIsSpace,
// "a+b%2Bc" becomes "a b+c": a decoded byte skips the plus test below.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned, or values from 0x80 up could give a negative index into kHex. 0xE4
  // becomes "%E4", and a space "%20", not "+".
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::vector<RawPair> SplitQuery(std::string_view query) {
  std::vector<RawPair> pairs;
  std::size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    // Empty pieces are skipped, so "a=1&&b" gives (a, 1) and (b, ""). Only the first = splits:
    // "t=x=y" gives the value "x=y".
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        pairs.push_back({std::string(piece), ""});
      } else {
        pairs.push_back({std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1))});
      }
    }
    if (end == query.size()) break;
    start = end + 1;
  }
  return pairs;
}

// The first pair of that name wins, and names are compared undecoded. A missing name and an empty
// value both give ""; HasPair tells them apart.
std::string FormValue(const std::vector<RawPair>& pairs, std::string_view name, bool plusIsSpace) {
  for (const RawPair& pair : pairs) {
    if (pair.name == name) return PercentDecode(pair.value, plusIsSpace);
  }
  return "";
}

bool HasPair(const std::vector<RawPair>& pairs, std::string_view name) {
  for (const RawPair& pair : pairs) {
    if (pair.name == name) return true;
  }
  return false;
}

std::string EscapeNonAscii(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int length = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
    std::uint32_t code = c & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    auto put = [&out](std::uint32_t unit) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
      out += buffer;
    };
    if (code >= 0x10000) {
      code -= 0x10000;
      put(0xD800 + (code >> 10));
      put(0xDC00 + (code & 0x3FF));
    } else {
      put(code);
    }
  }
  return out;
}

// Adds no surrounding quotes and passes bytes from 0x20 up through, UTF-8 included, apart from the
// quote and the backslash.
std::string JsonEscape(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

// Works in one pass over the input, so the & of an inserted entity is not escaped again. A single
// quote stays as it is, so attribute values belong in double quotes.
std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Gives 32 hex digits, or "" when OpenSSL fails at any step; the unique_ptr frees the context on
// both paths.
std::string Md5Hex(std::string_view bytes, bool upperCase) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return "";
  }
  const char* hex = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// Changes only A to Z, whatever the locale, so UTF-8 bytes survive.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The width is a minimum: 7 at width 3 gives "007", while 1234 stays whole.
std::string Padded(std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  return digits;
}

// The result is a view into target and must not outlive its text. It is empty both without a ? and
// with nothing after it.
std::string_view QueryOf(std::string_view target) {
  const std::size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

}  // namespace bexol::demoshop
