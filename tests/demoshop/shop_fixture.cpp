#include "shop_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace bexol::demoshop::testing {
namespace {

Answer ToAnswer(const httplib::Result& result) {
  Answer answer;
  // A failed request has no response to dereference, so the default Answer with status 0 is
  // returned.
  if (!result) return answer;
  answer.status = result->status;
  answer.body = result->body;
  const auto range = result->headers.equal_range("Set-Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    // Keeps the text before the first semicolon: a=1; Path=/ becomes a=1. Without a semicolon find
    // returns npos and the whole value stays.
    answer.setCookies.push_back(it->second.substr(0, it->second.find(';')));
  }
  return answer;
}

httplib::Headers CookieHeaders(const std::string& cookies) {
  httplib::Headers headers;
  if (!cookies.empty()) headers.emplace("Cookie", cookies);
  return headers;
}

// Verification is on, so a request fails unless the shop's certificate checks out against its own
// CA file.
std::unique_ptr<httplib::SSLClient> TlsClient(const DemoShop& shop, int port) {
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
  client->set_ca_cert_path(shop.CaFile().c_str());
  client->enable_server_certificate_verification(true);
  client->set_read_timeout(10, 0);
  return client;
}

}  // namespace

// mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer. On
// failure path_ stays empty.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "demoshop-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data())) path_ = buffer.data();
}

// The error_code overload keeps a failed removal from throwing out of the destructor. An empty
// path means that no folder was created.
TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Output is always silenced, whatever the caller set. A failed start is recorded without stopping
// the test, and the shop is returned all the same; the caller owns it.
std::unique_ptr<DemoShop> StartShop(ShopOptions options, Clock clock) {
  options.quiet = true;
  auto shop = std::make_unique<DemoShop>(std::move(options), std::move(clock));
  std::string error;
  EXPECT_TRUE(shop->Start(&error)) << error;
  return shop;
}

Answer Get(int port, const std::string& target, const std::string& cookies) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  return ToAnswer(client.Get(target.c_str(), CookieHeaders(cookies)));
}

Answer GetTls(const DemoShop& shop, int port, const std::string& target, const std::string& cookies) {
  return ToAnswer(TlsClient(shop, port)->Get(target.c_str(), CookieHeaders(cookies)));
}

Answer PostTls(const DemoShop& shop, int port, const std::string& target, const std::string& body,
               const std::string& cookies) {
  return ToAnswer(TlsClient(shop, port)->Post(target.c_str(), CookieHeaders(cookies), body,
                                              "application/x-www-form-urlencoded"));
}

// The loop reads unsigned bytes because isalnum is undefined for negative values and c >> 4 must
// stay a valid index. A space (0x20) becomes %20, and a multi-byte UTF-8 character becomes one
// escape per byte.
std::string Encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Newer pairs go in first, and an older pair is added only if its name is not there yet: older
// a=1; b=2 with newer b=3 gives b=3; a=1.
std::string MergeCookies(const std::string& older, const std::vector<std::string>& newer) {
  std::vector<std::string> pairs = newer;
  auto nameOf = [](const std::string& pair) { return pair.substr(0, pair.find('=')); };
  std::size_t start = 0;
  while (start < older.size()) {
    std::size_t end = older.find("; ", start);
    // The last pair has no separator after it. Its end becomes the text size, and start then moves
    // past the end and stops the loop.
    if (end == std::string::npos) end = older.size();
    const std::string pair = older.substr(start, end - start);
    const bool known = std::any_of(pairs.begin(), pairs.end(),
                                   [&](const std::string& p) { return nameOf(p) == nameOf(pair); });
    if (!known && !pair.empty()) pairs.push_back(pair);
    start = end + 2;
  }
  std::string text;
  for (const std::string& pair : pairs) text += (text.empty() ? "" : "; ") + pair;
  return text;
}

// The steps depend on each other: the login page supplies the uuid and cookies, the captcha
// request uses both, and the form is posted with the same pair.
std::string LogIn(const DemoShop& shop) {
  const ShopAddresses& a = shop.Addresses();
  const Answer page = GetTls(shop, a.login, "/new/login.aspx");
  const std::string uuid = TextBetween(page.body, "name=\"uuid\" value=\"", "\"");
  const std::string cookies = MergeCookies("", page.setCookies);
  // The token is the name of a cookie that starts with an underscore, not its value: a=1; _Qx=9
  // gives _Qx. The search needs a separator before it, so it must not be the first cookie.
  const std::string token = "_" + TextBetween(cookies, "; _", "=");
  // The picture itself is ignored, since the form takes the code from the shop's options.
  GetTls(shop, a.captcha, "/verify/image?a=1&acid=" + uuid + "&uid=" + uuid + "&yys=1523671200000", cookies);
  const std::string form = "uuid=" + uuid + "&eid=X&fp=0&_t=" + Encode(token) + "&loginType=c&loginname=" +
                           Encode(shop.Options().account) + "&nloginpwd=" + Encode(shop.Options().password) +
                           "&chkRememberMe=&authcode=" + Encode(shop.Options().captchaCode);
  const Answer login = PostTls(shop, a.login, "/uc/loginService?uuid=" + uuid + "&r=0.5&version=2015", form, cookies);
  EXPECT_NE(login.body.find("success"), std::string::npos) << login.body;
  // The session text holds only the cookies set by the login answer, not those of the login page.
  return MergeCookies("", login.setCookies);
}

// Returns the element with its own tags and writes lastEnd only on success. End tags are paired
// from the inside out until one belongs to the wanted start tag. In <div><div></div></div>,
// searched from 0, the end tag at 10 pairs with the start at 5, then the one at 16 pairs with the
// start at 0, so the whole text is returned.
Element PageReader::Find(const std::string& content, const std::string& tag, const std::string& attribute,
                         std::size_t start, std::size_t* lastEnd) {
  const std::string open = "<" + tag;
  const std::string close = "</" + tag + ">";
  std::size_t s = std::string::npos;
  if (!attribute.empty()) {
    for (std::size_t p = content.find(attribute, start); p != std::string::npos;
         p = content.find(attribute, p + attribute.size())) {
      // The attribute text may sit in a different tag; the search then moves on to its next
      // occurrence.
      const std::size_t lt = content.rfind('<', p);
      if (lt != std::string::npos && content.compare(lt, open.size(), open) == 0) {
        s = lt;
        break;
      }
    }
  } else {
    s = content.find(open, start);
  }
  if (s == std::string::npos) return {};
  std::size_t e = content.find(close, s);
  // With no end tag after the start, as for a lone img, the element is just its start tag.
  if (e == std::string::npos) {
    const std::size_t gt = content.find('>', s);
    if (gt == std::string::npos) return {};
    *lastEnd = gt;
    return {true, content.substr(s, gt - s + 1)};
  }
  std::vector<std::size_t> paired;
  while (true) {
    std::size_t candidate = content.rfind(open, e);
    while (candidate != std::string::npos) {
      if (std::find(paired.begin(), paired.end(), candidate) == paired.end()) {
        paired.push_back(candidate);
        break;
      }
      // At position 0 the subtraction would wrap round and restart the search from the end of the
      // text.
      candidate = candidate == 0 ? std::string::npos : content.rfind(open, candidate - 1);
    }
    if (candidate == s) {
      *lastEnd = e;
      return {true, content.substr(s, e + close.size() - s)};
    }
    // The step is shorter than the end tag but passes its opening bracket, so the same end tag
    // cannot match twice.
    e = content.find(close, e + open.size());
    if (e == std::string::npos) return {};
  }
}

Element PageReader::FindByClass(const std::string& tag, const std::string& className) {
  tag_ = tag;
  // The closing quote makes the match exact, so a class value with a trailing space must be given
  // with that space.
  attribute_ = "class=\"" + className + "\"";
  return Find(page_, tag_, attribute_, 0, &lastEnd_);
}

// Resumes at the end tag of the last hit, so elements nested inside that hit are skipped. After a
// miss the position is unchanged and a repeated call misses again.
Element PageReader::FindNext() { return Find(page_, tag_, attribute_, lastEnd_, &lastEnd_); }

std::string PageReader::Attribute(const Element& element, const std::string& name) {
  return TextBetween(element.content, name + "=\"", "\"");
}

// Takes the text from the end of the start tag to the first matching end tag. Markup inside stays;
// only tabs are removed.
std::string PageReader::InnerText(const Element& element, const std::string& tag) {
  std::string inner = TextBetween(element.content, ">", "</" + tag + ">");
  inner.erase(std::remove(inner.begin(), inner.end(), '\t'), inner.end());
  return inner;
}

std::vector<Element> AllByClass(const std::string& page, const std::string& tag, const std::string& className) {
  PageReader reader(page);
  std::vector<Element> found;
  for (Element e = reader.FindByClass(tag, className); e.found; e = reader.FindNext()) found.push_back(e);
  return found;
}

// Touching markers also give an empty string, so the result alone does not tell an empty value
// from a missing one.
std::string TextBetween(const std::string& text, const std::string& left, const std::string& right) {
  const std::size_t a = text.find(left);
  if (a == std::string::npos) return "";
  const std::size_t b = text.find(right, a + left.size());
  if (b == std::string::npos) return "";
  return text.substr(a + left.size(), b - a - left.size());
}

// Empty pieces are skipped: [a][][b] with bracket markers gives a and b. After a hit the scan
// resumes at the right marker itself, so that text may also begin the next left marker.
std::vector<std::string> AllBetween(const std::string& text, const std::string& left, const std::string& right) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  while (true) {
    const std::size_t a = text.find(left, from);
    if (a == std::string::npos) break;
    const std::size_t c = a + left.size();
    const std::size_t b = text.find(right, c);
    if (b == std::string::npos) break;
    if (b > c) {
      pieces.push_back(text.substr(c, b - c));
      from = b;
    } else {
      from = c;
    }
  }
  return pieces;
}

}  // namespace bexol::demoshop::testing
