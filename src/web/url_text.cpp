#include "web/url_text.h"

#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/cookie_text.h"

namespace bexol {
namespace {

// ASCII letters lowered, the trail bytes of double-byte characters left alone.
std::string LowerGbk(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (IsGbkLeadByte(c)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

void AppendEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string Encode(std::string_view gbkText, bool spaceAsPlus) {
  std::string out;
  for (unsigned char c : GbkToUtf8(gbkText)) {
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ' && spaceAsPlus) {
      out.push_back('+');
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

}  // namespace

std::string HostOfUrl(std::string_view url, bool keepPort) {
  std::string text = LowerGbk(url);
  if (text.empty() || text.back() != '/') text.push_back('/');
  std::string marker = "https://";
  if (text.compare(0, 8, "https://") != 0) {
    marker = "http://";
    if (FindText(text, marker) == kNotFound) text.insert(0, marker);
  }
  std::string host = TextBetween(text, marker, "/");
  if (!keepPort) {
    const size_t colon = FindText(host, ":");
    if (colon != kNotFound) host.resize(colon);
  }
  return host;
}

int PortOfUrl(std::string_view url) {
  const std::string host = HostOfUrl(url, true);
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) return static_cast<int>(LeadingInteger(std::string_view(host).substr(colon + 1)));
  return LowerGbk(url.substr(0, 5)) == "https" ? 443 : 80;
}

std::string PathOfUrl(std::string_view url) {
  const std::string host = HostOfUrl(url);
  // The host is looked for after the scheme, so that a host such as "h" is not found in "http".
  const size_t scheme = FindText(url, "://");
  const size_t at = FindText(LowerGbk(url), host, scheme == kNotFound ? 0 : scheme + 3);
  const size_t slash = at == kNotFound ? kNotFound : FindText(url, "/", at);
  return slash == kNotFound ? std::string("/") : std::string(url.substr(slash));
}

std::string PercentEncode(std::string_view gbkText) { return Encode(gbkText, false); }

std::string FormEncode(std::string_view gbkText) { return Encode(gbkText, true); }

std::string UrlForWire(std::string_view gbkUrl) {
  std::string out;
  size_t i = 0;
  while (i < gbkUrl.size()) {
    const auto c = static_cast<unsigned char>(gbkUrl[i]);
    if (c > 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c < 0x80) {
      AppendEscape(out, c);
      ++i;
      continue;
    }
    const size_t len = (IsGbkLeadByte(c) && i + 1 < gbkUrl.size()) ? 2 : 1;
    for (unsigned char u : GbkToUtf8(gbkUrl.substr(i, len))) AppendEscape(out, u);
    i += len;
  }
  return out;
}

}  // namespace bexol
