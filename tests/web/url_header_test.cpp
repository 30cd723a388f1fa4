/*
 * Table checks of the text helpers behind the requests: splitting URLs, escaping, reading header
 * lines and cookies, and choosing the timeout and agent. They call the functions directly and need
 * no server.
 */
#include <gtest/gtest.h>

#include "text/convert.h"
#include "web/header_lines.h"
#include "web/http_client.h"
#include "web/inet_client.h"
#include "web/url_text.h"

namespace bexol {
namespace {

TEST(UrlText, HostPortAndPath) {
  struct Case {
    std::string url;
    std::string host;
    std::string hostWithPort;
    int port;
    std::string path;
  };
  // Host names are lowered while the path keeps its case. A port appears in the host text only
  // when the URL names one, and otherwise follows from the scheme, with http assumed if there is
  // none. A missing path becomes "/", and a fragment stays in the path.
  const Case cases[] = {
      {"https://AB.X/?s=1", "ab.x", "ab.x", 443, "/?s=1"},
      {"http://AB.X/P?y=Z", "ab.x", "ab.x", 80, "/P?y=Z"},
      {"ab.x/p", "ab.x", "ab.x", 80, "/p"},
      {"http://h:8080/x", "h", "h:8080", 8080, "/x"},
      {"HTTPS://h/x", "h", "h", 443, "/x"},
      {"http://h/x", "h", "h", 80, "/x"},
      {"http://h", "h", "h", 80, "/"},
      {"http://h/a/b?c=1", "h", "h", 80, "/a/b?c=1"},
      {"http://127.0.0.1:9/a#f", "127.0.0.1", "127.0.0.1:9", 9, "/a#f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(HostOfUrl(c.url), c.host);
    EXPECT_EQ(HostOfUrl(c.url, true), c.hostWithPort);
    EXPECT_EQ(PortOfUrl(c.url), c.port);
    EXPECT_EQ(PathOfUrl(c.url), c.path);
  }
}

TEST(UrlText, PercentAndFormEncoding) {
  // The input is GBK, but the escapes are the UTF-8 bytes: three characters give nine escapes, so
  // the text is converted before it is escaped.
  EXPECT_EQ(PercentEncode(Gbk("已申请")), "%E5%B7%B2%E7%94%B3%E8%AF%B7");
  EXPECT_EQ(PercentEncode("a b&c=d+e%f/g"), "a%20b%26c%3Dd%2Be%25f%2Fg");
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  // Form encoding writes a space as "+", where PercentEncode writes "%20"; a real "+" must
  // therefore become "%2B" in both.
  EXPECT_EQ(FormEncode("p&w=d+ %"), "p%26w%3Dd%2B+%25");
  EXPECT_EQ(FormEncode(Gbk("试")), "%E8%AF%95");
}

TEST(UrlText, WireFormEscapesOnlyNonAsciiSpacesAndControls) {
  // "%41" stays as it is. Escaping the percent sign again would give "%2541" and change the
  // meaning of a URL that is already encoded.
  EXPECT_EQ(UrlForWire("http://h/a?ids=1,2&x=%41"), "http://h/a?ids=1,2&x=%41");
  EXPECT_EQ(UrlForWire("http://h/a?ids=" + Gbk("已申请") + ",7"), "http://h/a?ids=%E5%B7%B2%E7%94%B3%E8%AF%B7,7");
  // Escaped line ends cannot break the request line in two.
  EXPECT_EQ(UrlForWire("http://h/a b\r\n"), "http://h/a%20b%0D%0A");
}

TEST(HeaderLines, NameValueAndBase64) {
  struct Case {
    std::string line, name, value;
  };
  // The split is at the first colon, so "h:80" stays whole. A line without a colon has neither
  // name nor value, while one that starts with a colon still has a value.
  const Case cases[] = {
      {" Accept :  */* ", "Accept", "*/*"},
      {"Accept-Encoding: ", "Accept-Encoding", ""},
      {"Host: h:80", "Host", "h:80"},
      {"no colon", "", ""},
      {": v", "", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HeaderName(c.line), c.name);
    EXPECT_EQ(HeaderValue(c.line), c.value);
  }
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("u:p"), "dTpw");
  // Seven bytes leave one over after two groups of three, hence the two padding signs; "u:p" fills
  // its group exactly.
  EXPECT_EQ(Base64Encode("user:pa"), "dXNlcjpwYQ==");
}

TEST(HeaderLines, SetCookieSpellingAndCollection) {
  // The spelling is changed wherever the word occurs, even inside the value of X, and the missing
  // space after the second colon is not added.
  const std::string block = NormaliseSetCookie("set-cookie: a=1; path=/\r\nSET-COOKIE:b=2\r\nX: set-Cookie\r\n");
  EXPECT_EQ(block, "Set-Cookie: a=1; path=/\r\nSet-Cookie:b=2\r\nX: Set-Cookie\r\n");
  // A line that merely mentions Set-Cookie counts too: without ";" its whole text is the pair.
  EXPECT_EQ(CollectReceivedCookies(block), "a=1; b=2; X: Set-Cookie");
  EXPECT_EQ(CollectReceivedCookies("Content-Type: x\r\n"), "");
  // An empty pair is still joined in, which leaves the separator at the front.
  EXPECT_EQ(CollectReceivedCookies("Set-Cookie: ;\r\nSet-Cookie: c=3\r\n"), "; c=3");
}

// Positive values are seconds: 20 gives 20000. Zero and negative values fall back to 15000, except
// -1, which gives no number at all and so must be told apart from the other negatives.
TEST(HttpClient, TimeoutTable) {
  EXPECT_EQ(HttpTimeoutMilliseconds(0), 15000);
  EXPECT_EQ(HttpTimeoutMilliseconds(-5), 15000);
  EXPECT_EQ(HttpTimeoutMilliseconds(20), 20000);
  EXPECT_EQ(HttpTimeoutMilliseconds(-1), std::nullopt);
}

TEST(InetClient, UserAgentRule) {
  struct Case {
    std::string headers, agent;
  };
  // Compare the second and last rows: without an agent line the default is used, and a first
  // line's value is taken only when the lower-case spelling is present. Spaces around the agent
  // are trimmed.
  const Case cases[] = {
      {"", std::string(kDefaultUserAgent)},
      {"Accept: x", std::string(kDefaultUserAgent)},
      {"User-Agent: Y\r\nAccept: z", "Y"},
      {"Accept: z\r\nUser-Agent:  Y ", "Y"},
      {"user-agent: X", "X"},                        // the case-sensitive cut misses: fallback
      {"Accept: a\r\nuser-agent: X", "a"},           // the fallback reads the first line's value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(InetUserAgent(c.headers), c.agent);
  }
}

}  // namespace
}  // namespace bexol
