/*
 * Runs InetClient against a loopback server and checks both ends of each exchange: the bytes that
 * reached the server and the strings the call wrote back. InetOptions carries pointers to the
 * caller's strings, so cookies, headers and body bytes are inputs and outputs at once, and the
 * tests give them known values before a call and compare them after it. Answers put in the
 * server's queue are used up one per request; with nothing queued, the default JSON body from
 * SetUp is sent. The later tests cover failed exchanges, redirects and a proxy.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/forward_proxy.h"
#include "support/loopback_server.h"
#include "web/inet_client.h"

namespace bexol {
namespace {

using testsupport::LoopbackServer;
using testsupport::RequestBody;
using testsupport::RequestHeaderLines;
using testsupport::RequestLine;
using testsupport::ScriptedAnswer;
using Lines = std::vector<std::string>;

// Expected agent when the caller's header block names none. It is spelled out here, so a changed
// default in the client fails the wire checks.
const std::string kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

class InetClientWire : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test talks to a server that did
  // not start. Each test gets its own fixture, so recorded requests start from none.
  void SetUp() override {
    ASSERT_TRUE(server.Started());
    server.SetDefault(ScriptedAnswer::Ok("{\"ret\":200}"));
  }
  // The port belongs in the line because the server does not listen on 80; a Host line with the
  // bare address would not match.
  std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(server.Port()); }
  LoopbackServer server;
};

TEST_F(InetClientWire, CookieLineForms) {
  const std::string url = server.BaseUrl() + "/?s=App.Main_Meta.Get";
  for (const std::string cookies : {"Cookie: a=1", "a=1"}) {
    SCOPED_TRACE(cookies);
    // The call rewrites both strings, so each pass starts from new ones. With or without the
    // "Cookie: " prefix, the result must be the same single line.
    std::string given = cookies;
    std::string headers;
    InetOptions options;
    options.cookies = &given;
    options.headers = &headers;
    EXPECT_EQ(InetClient(url, options), "{\"ret\":200}");
    // The block handed back holds the default lines and the cookie line, but neither Host nor
    // User-Agent. Those two show up only on the wire, in front of the block, as the next check
    // expects.
    EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\nCookie: a=1");
    const Lines expected = {HostLine(), "User-Agent: " + kAgent, "Accept: */*", "Referer: " + url,
                            "Accept-Language: zh-cn", "Cookie: a=1"};
    EXPECT_EQ(RequestHeaderLines(server.Requests().back()), expected);
    EXPECT_EQ(RequestLine(server.Requests().back()), "GET /?s=App.Main_Meta.Get HTTP/1.1");
  }
}

TEST_F(InetClientWire, LoneLowerCaseAgentLine) {
  std::string headers = "user-agent: X";
  InetOptions options;
  options.headers = &headers;
  InetClient(server.BaseUrl() + "/a", options);
  const Lines lines = RequestHeaderLines(server.Requests().back());
  // Guards the index below: with fewer than two lines the test stops instead of reading past the
  // end.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "user-agent: X");  // the only agent line on the wire
  // Both spellings are counted, so a default agent line added beside the caller's lower-case one
  // would give 2.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("User-Agent", 0) == 0 || l.rfind("user-agent", 0) == 0; }),
            1);
}

TEST_F(InetClientWire, BodyRules) {
  struct Case {
    int method;
    std::string body, bytesIn, verb, sent, bytesAfter;
  };
  const Case cases[] = {
      {0, "ignored", "", "GET", "", ""},            // GET sends no body
      {1, "x=1", "", "POST", "x=1", "x=1"},         // bodyBytes filled from body
      {1, "x=1", "raw", "POST", "raw", "raw"},      // given bytes win
      {3, "p", "", "PUT", "p", "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb + " " + c.body);
    // Holds the bytes before the call and is compared after it. In the second row it starts empty
    // and ends as "x=1"; in the third "raw" is sent and stays, and the body "x=1" is not used.
    std::string bytes = c.bytesIn;
    InetOptions options;
    options.method = c.method;
    options.body = c.body;
    options.bodyBytes = &bytes;
    InetClient(server.BaseUrl() + "/b", options);
    const std::string raw = server.Requests().back();
    EXPECT_EQ(RequestLine(raw), c.verb + " /b HTTP/1.1");
    EXPECT_EQ(RequestBody(raw), c.sent);
    EXPECT_EQ(bytes, c.bytesAfter);
    // The line ends on both sides of the pattern make it match a whole header line. Only method 1
    // gets this type: the PUT row sends a body without it.
    const bool typed = raw.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n") != std::string::npos;
    EXPECT_EQ(typed, c.method == 1);
  }
}

TEST_F(InetClientWire, LargeHeaderBlockIsKeptWhole) {
  // The 8000-character value must come back uncut, so the block cannot be read through a small
  // buffer of fixed size.
  const std::string big(8000, 'v');
  server.Enqueue(ScriptedAnswer::Ok("body", "X-Big: " + big + "\r\nset-cookie: z=9; path=/\r\n"));
  std::string responseHeaders;
  std::string cookies = "a=1";
  std::string received;
  InetOptions options;
  options.responseHeaders = &responseHeaders;
  options.cookies = &cookies;
  options.receivedCookies = &received;
  EXPECT_EQ(InetClient(server.BaseUrl() + "/big", options), "body");
  // The block keeps its status line and closing blank line, and "set-cookie" comes back as
  // "Set-Cookie". Content-Length is 4 for "body".
  EXPECT_EQ(responseHeaders,
            "HTTP/1.1 200 OK\r\nX-Big: " + big + "\r\nSet-Cookie: z=9; path=/\r\nContent-Length: 4\r\n\r\n");
  // The new pair goes in front of the caller's, and "; path=/" is dropped from it. Both outputs
  // get the same merged text.
  EXPECT_EQ(received, "z=9; a=1");
  EXPECT_EQ(cookies, "z=9; a=1");
}

TEST_F(InetClientWire, FailuresAndRedirects) {
  // The spaces around "=" are a marker: a call that gets as far as handling cookies rewrites this
  // to "a=1", so the text shows whether the string was touched.
  std::string cookies = "a = 1";
  std::string headers = "X: 1";
  std::string responseHeaders = "unset";
  InetOptions options;
  options.cookies = &cookies;
  options.headers = &headers;
  options.responseHeaders = &responseHeaders;
  // No host: no connection, nothing of the caller's changes.
  EXPECT_EQ(InetClient("http:///x", options), "");
  EXPECT_EQ(cookies, "a = 1");
  EXPECT_EQ(headers, "X: 1");
  EXPECT_EQ(responseHeaders, "unset");

  ScriptedAnswer hangUp;
  hangUp.kind = ScriptedAnswer::Kind::CloseWithoutAnswer;
  server.Enqueue(hangUp);
  EXPECT_EQ(InetClient(server.BaseUrl() + "/gone", options), "");
  // Unlike the missing host above, this request was sent, so the outputs are written even though
  // it failed: the header text is emptied and the cookies are tidied.
  EXPECT_EQ(responseHeaders, "");
  EXPECT_EQ(cookies, "a=1");

  // An answer cut off inside its header block is no answer: no header lines, no cookies.
  ScriptedAnswer cutHead = ScriptedAnswer::Ok("", "Set-Cookie: q=1; path=/\r\nX-Part: 1\r\n");
  cutHead.kind = ScriptedAnswer::Kind::CloseMidHead;
  server.Enqueue(cutHead);
  std::string received = "unset";
  options.receivedCookies = &received;
  EXPECT_EQ(InetClient(server.BaseUrl() + "/cut-head", options), "");
  EXPECT_EQ(responseHeaders, "");
  // With no usable answer, the received cookies are just the caller's own; q=1 from the cut block
  // must not appear.
  EXPECT_EQ(received, "a=1");
  EXPECT_EQ(cookies, "a=1");
  options.receivedCookies = {};

  // A body cut short keeps what arrived.
  ScriptedAnswer cut = ScriptedAnswer::Ok("0123456789");
  // The server closes after half of the ten body bytes, and those five are returned instead of the
  // empty text of a failure.
  cut.kind = ScriptedAnswer::Kind::CloseMidBody;
  server.Enqueue(cut);
  EXPECT_EQ(InetClient(server.BaseUrl() + "/cut"), "01234");

  ScriptedAnswer moved = ScriptedAnswer::Ok("", "Location: /there\r\n");
  moved.statusLine = "HTTP/1.1 301 Moved Permanently";
  server.Enqueue(moved);
  server.Enqueue(ScriptedAnswer::Ok("there"));
  EXPECT_EQ(InetClient(server.BaseUrl() + "/here"), "there");
  // Only the redirect is queued this time. If it were followed, the second request would get the
  // default JSON body and the check for an empty result would fail.
  server.Enqueue(moved);
  InetOptions stay;
  stay.noRedirect = true;
  stay.responseHeaders = &responseHeaders;
  EXPECT_EQ(InetClient(server.BaseUrl() + "/here", stay), "");
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 301 Moved Permanently\r\n", 0), 0u);
}

// A plain request through a proxy names the whole URL in its request line, not just the path. The
// server's count of one shows that the proxy passed it on once.
TEST_F(InetClientWire, ThroughAProxy) {
  testsupport::ForwardProxy proxy;
  ASSERT_TRUE(proxy.Started());
  InetOptions options;
  options.proxy = proxy.Address();
  EXPECT_EQ(InetClient(server.BaseUrl() + "/?s=App.Main_Counter.Add", options), "{\"ret\":200}");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(RequestLine(proxy.Requests()[0]), "GET " + server.BaseUrl() + "/?s=App.Main_Counter.Add HTTP/1.1");
  EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
}  // namespace bexol
