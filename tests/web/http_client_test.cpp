/*
 * Drives HttpClient against a loopback server that records raw requests and plays back scripted
 * answers, so the tests can compare the header lines sent and the values written back through the
 * pointers in HttpOptions. A test queues answers or relies on the fixture's default, makes the
 * call, then reads the recorded request. Cookies travel both ways: out as one Cookie header, back
 * by merging the Set-Cookie lines into a string or a SessionCookies holder. An answer has to be
 * queued before the call it is meant for.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "text/convert.h"
#include "web/http_client.h"

namespace bexol {
namespace {

using testsupport::LoopbackServer;
using testsupport::RequestBody;
using testsupport::RequestHeaderLines;
using testsupport::RequestLine;
using testsupport::ScriptedAnswer;
using Lines = std::vector<std::string>;

// Expected on the wire whenever the caller's header block brings no User-Agent of its own.
const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The block ends without a line break, so a header appended to it needs "\r\n" in front. It names
// its own Accept and Accept-Language, which keeps the defaults for those two from being added.
std::string TrialHeaderBlock() {
  return "Host: trial.test\r\nConnection: keep-alive\r\nUpgrade-Insecure-Requests: 1\r\n"
         "User-Agent: Mozilla/5.0 Chrome/55\r\n"
         "Accept: text/html,*/*;q=0.8\r\nAccept-Encoding: \r\nAccept-Language: zh-CN,zh;q=0.8";
}

// Each test gets a fresh fixture and so a fresh server, which is why request counts and indexes
// into Requests() start from zero in each test.
class HttpClientWire : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a server that
    // did not start.
    ASSERT_TRUE(server.Started());
    server.SetDefault(ScriptedAnswer::Ok("ok"));
  }
  std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
  // The port is known only at run time, so the expected Host line has to be built from the running
  // server.
  std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(server.Port()); }

  LoopbackServer server;
};

TEST_F(HttpClientWire, RequestHeadersInOrder) {
  struct Case {
    std::string name;
    int method;
    std::string headers;
    // No value leaves options.cookies unset, while an empty string passes a variable that holds
    // nothing. Both must send no Cookie header.
    std::optional<std::string> cookies;
    std::string body;
    std::string bodyBytes;
    std::string verb;
    Lines lines;  // after Host; "{url}" stands for the URL
    // The caller's header variable is written back with the added defaults. Host, Cookie and
    // Content-Length go out on the wire but do not appear in it.
    std::string headersAfter;
    std::string sentBody;
  };
  const std::string defaults = "Accept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + kAgentLine;
  // The rows pin how defaults fill in. A header already given suppresses its default:
  // "post-own-type" keeps text/plain and gets no form type. The match is case-sensitive: "accept"
  // does not count as "Accept", so both go out. Only POST adds the form type; PUT sends its body
  // with just a Content-Length. Method numbers 9 and -3 go out as GET. With both body "text=1" and
  // bodyBytes "bytes", the latter is sent, with length 5.
  const Case cases[] = {
      {"get", 0, "", "a=1; b=2", "", "", "GET",
       {"Cookie: a=1; b=2", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine}, defaults, ""},
      {"get-empty-cookies", 0, "", "", "", "", "GET",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine}, defaults, ""},
      {"get-no-cookies", 0, "", std::nullopt, "", "", "GET",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine}, defaults, ""},
      {"post", 1, "", std::nullopt, "x=1&y=2", "", "POST",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine,
        "Content-Type: application/x-www-form-urlencoded", "Content-Length: 7"},
       defaults + "\r\nContent-Type: application/x-www-form-urlencoded", "x=1&y=2"},
      {"post-empty", 1, "", std::nullopt, "", "", "POST",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine,
        "Content-Type: application/x-www-form-urlencoded", "Content-Length: 0"},
       defaults + "\r\nContent-Type: application/x-www-form-urlencoded", ""},
      {"post-own-type", 1, "Content-Type: text/plain", std::nullopt, "b", "", "POST",
       {"Content-Type: text/plain", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine,
        "Content-Length: 1"},
       "Content-Type: text/plain\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + kAgentLine, "b"},
      {"lower-case-accept", 0, "accept: text/html", std::nullopt, "", "", "GET",
       {"accept: text/html", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine},
       "accept: text/html\r\n" + defaults, ""},
      {"method-9", 9, "", std::nullopt, "", "", "GET",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine}, defaults, ""},
      {"method-minus-3", -3, "", std::nullopt, "", "", "GET",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine}, defaults, ""},
      {"bytes-win", 1, "", std::nullopt, "text=1", "bytes", "POST",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine,
        "Content-Type: application/x-www-form-urlencoded", "Content-Length: 5"},
       defaults + "\r\nContent-Type: application/x-www-form-urlencoded", "bytes"},
      {"put", 3, "", std::nullopt, "p", "", "PUT",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine, "Content-Length: 1"}, defaults, "p"},
      {"delete", 5, "", std::nullopt, "", "", "DELETE",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgentLine}, defaults, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server lives through the whole table, so each row is checked by the growth of the count,
    // not by its absolute value.
    const size_t before = server.RequestCount();
    const std::string url = Url("/r/" + c.name + "?q=1");
    // Fills in the real address, which contains the run-time port. The 5 is the length of "{url}";
    // one replacement is enough because a row's text holds the mark at most once.
    const auto expand = [&](std::string text) {
      const size_t at = text.find("{url}");
      if (at != std::string::npos) text.replace(at, 5, url);
      return text;
    };
    std::string headers = c.headers;
    std::string cookies = c.cookies.value_or("");
    // Starts at a value no answer carries, so the later check for 200 proves that the call wrote
    // it.
    int status = -1;
    HttpOptions options;
    options.method = c.method;
    options.headers = &headers;
    if (c.cookies) options.cookies = &cookies;
    options.body = c.body;
    options.bodyBytes = c.bodyBytes;
    options.status = &status;
    EXPECT_EQ(HttpClient(url, options), "ok");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(headers, expand(c.headersAfter));
    // Fatal on purpose: without exactly one new request, Requests().back() would be an earlier
    // row's request or would not exist.
    ASSERT_EQ(server.RequestCount(), before + 1);
    const std::string raw = server.Requests().back();
    EXPECT_EQ(RequestLine(raw), c.verb + " /r/" + c.name + "?q=1 HTTP/1.1");
    // Host comes first in every row, so the table leaves it out and it is put in front here.
    Lines expected = {HostLine()};
    for (const std::string& line : c.lines) expected.push_back(expand(line));
    EXPECT_EQ(RequestHeaderLines(raw), expected);
    EXPECT_EQ(RequestBody(raw), c.sentBody);
  }
}

TEST_F(HttpClientWire, TrialHeaderBlockGetsOnlyTheReferer) {
  const std::string url = Url("/user/getApplyStateByActivityIds?activityIds=1,2");
  std::string headers = TrialHeaderBlock();
  std::string cookies = "s=1";
  HttpOptions options;
  options.headers = &headers;
  options.cookies = &cookies;
  EXPECT_EQ(HttpClient(url, options), "ok");
  // The variable keeps the caller's block unchanged and gains only the Referer, joined with a line
  // break.
  EXPECT_EQ(headers, TrialHeaderBlock() + "\r\nReferer: " + url);
  const Lines expected = {"Host: trial.test",  // the block's own Host replaces curl's, in curl's place
                          "Cookie: s=1",
                          "Connection: keep-alive",
                          "Upgrade-Insecure-Requests: 1",
                          "User-Agent: Mozilla/5.0 Chrome/55",
                          "Accept: text/html,*/*;q=0.8",
                          "Accept-Encoding:",  // sent with an empty value
                          "Accept-Language: zh-CN,zh;q=0.8",
                          "Referer: " + url};
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(RequestHeaderLines(server.Requests()[0]), expected);
}

TEST_F(HttpClientWire, NonAsciiUrlGoesOutAsUtf8Escapes) {
  // The URL holds GBK bytes, but the request must carry UTF-8. Three characters of three UTF-8
  // bytes each become nine percent escapes, while the ASCII comma and 7 stay as they are.
  const std::string url = Url("/user/getApplyStateByActivityIds?activityIds=" + Gbk("已申请") + ",7");
  EXPECT_EQ(HttpClient(url), "ok");
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(RequestLine(server.Requests()[0]),
            "GET /user/getApplyStateByActivityIds?activityIds=%E5%B7%B2%E7%94%B3%E8%AF%B7,7 HTTP/1.1");
}

TEST_F(HttpClientWire, ResponseHeadersAndReceivedCookies) {
  server.Enqueue(ScriptedAnswer::Ok("body", "set-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nX-Other: 1\r\n"));
  // Holds old text so that the check below shows it is replaced, not appended to.
  std::string received = "stale";
  std::string responseHeaders;
  int status = 0;
  HttpOptions options;
  options.receivedCookies = &received;
  options.responseHeaders = &responseHeaders;
  options.status = &status;
  EXPECT_EQ(HttpClient(Url("/c"), options), "body");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(received, "a=1; b=2");
  // The name sent as "set-cookie" comes back as "Set-Cookie", and the status line is left out.
  // Content-Length is 4 for "body", although the script did not list it.
  EXPECT_EQ(responseHeaders, "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nX-Other: 1\r\nContent-Length: 4\r\n");
  EXPECT_EQ(RequestHeaderLines(server.Requests()[0])[1], "Accept: */*");  // no Cookie header
}

TEST_F(HttpClientWire, CookieMergeCases) {
  struct Case {
    std::string name;
    std::string setCookies;  // the answer's header lines
    std::optional<std::string> cookies;
    // No value leaves the option untouched; the rows show that this merges, and only an explicit
    // false turns it off.
    std::optional<bool> merge;
    // Naming one variable for both roles is the login form: it ends with the answer's cookies
    // alone, and the old ones are dropped.
    bool sameVariable;  // cookies also named as receivedCookies
    std::string cookieHeader;  // "" for none
    std::string cookiesAfter;
    std::string receivedAfter;
  };
  // The Cookie header carries the given text as it stands, even "a = 1;  b=2" with its odd spaces;
  // only the text written back is in normal form. In "merge", b=3 and c=4 come first and the old
  // a=1 follows, since the new b displaces the old one. With "merge-off" the cookies stay as given
  // and received holds just b=3. In "login", the repeated n=1 counts once and m=deleted is
  // dropped, leaving "n=1". A login answer without Set-Cookie empties the variable.
  const Case cases[] = {
      {"no-set-cookie", "", "a = 1;  b=2", std::nullopt, false, "Cookie: a = 1;  b=2", "a=1; b=2", "a=1; b=2"},
      {"merge", "Set-Cookie: b=3; path=/\r\nSET-COOKIE: c=4\r\n", "a=1; b=2", std::nullopt, false,
       "Cookie: a=1; b=2", "b=3; c=4; a=1", "b=3; c=4; a=1"},
      {"merge-off", "Set-Cookie: b=3\r\n", "a=1; b=2", false, false, "Cookie: a=1; b=2", "a=1; b=2", "b=3"},
      {"given-empty", "Set-Cookie: b=3\r\n", "", std::nullopt, false, "", "b=3", "b=3"},
      {"deleted", "Set-Cookie: a=deleted; path=/\r\n", "a=1; k=2", std::nullopt, false, "Cookie: a=1; k=2", "k=2",
       "k=2"},
      {"login", "Set-Cookie: n=1\r\nSet-Cookie: n=1\r\nSet-Cookie: m=deleted\r\n", "old=1; n=0", std::nullopt, true,
       "Cookie: old=1; n=0", "n=1", "n=1"},
      {"login-no-set-cookie", "", "old=1", std::nullopt, true, "Cookie: old=1", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Enqueue(ScriptedAnswer::Ok("", c.setCookies));
    std::string cookies = c.cookies.value_or("");
    std::string received;
    HttpOptions options;
    if (c.cookies) options.cookies = &cookies;
    // With the shared variable, received is not handed over and stays empty, so its check below is
    // skipped for those rows.
    options.receivedCookies = c.sameVariable ? &cookies : &received;
    options.mergeCookies = c.merge;
    HttpClient(Url("/m"), options);
    const Lines lines = RequestHeaderLines(server.Requests().back());
    // The Cookie header, when sent, stands right after Host at index 1. Finding Accept there
    // instead proves that none was sent.
    if (c.cookieHeader.empty()) {
      EXPECT_EQ(lines[1], "Accept: */*");
    } else {
      EXPECT_EQ(lines[1], c.cookieHeader);
    }
    EXPECT_EQ(cookies, c.cookiesAfter);
    if (!c.sameVariable) {
      EXPECT_EQ(received, c.receivedAfter);
    }
  }
}

TEST_F(HttpClientWire, SessionCookiesHolder) {
  SessionCookies session;
  session.MergeFrom("a=1; b=2");
  server.Enqueue(ScriptedAnswer::Ok("", "Set-Cookie: b=3\r\n"));
  std::string received;
  HttpOptions options;
  // The holder takes the place of a plain string here: its text is sent, and the merged result is
  // stored back into it.
  options.cookies = &session;
  options.receivedCookies = &received;
  HttpClient(Url("/s"), options);
  EXPECT_EQ(RequestHeaderLines(server.Requests().back())[1], "Cookie: a=1; b=2");
  EXPECT_EQ(session.Text(), "b=3; a=1");
  // The received text is the merged result, a=1 included, and not just the b=3 that the answer
  // set.
  EXPECT_EQ(received, "b=3; a=1");

  // The login: the holder as both cookies and received cookies ends with the answer's cookies only.
  server.Enqueue(ScriptedAnswer::Ok("{\"success\":1}", "Set-Cookie: t=9; path=/\r\nSet-Cookie: u = 8\r\n"));
  HttpOptions login;
  login.method = 1;
  login.cookies = &session;
  login.receivedCookies = &session;
  EXPECT_EQ(HttpClient(Url("/login"), login), "{\"success\":1}");
  // The old cookies still go out with the login request; they are replaced only once the answer is
  // in.
  EXPECT_EQ(RequestHeaderLines(server.Requests().back())[1], "Cookie: b=3; a=1");
  EXPECT_EQ(session.Text(), "t=9; u=8");
}

TEST_F(HttpClientWire, ConcurrentRequestsShareTheHolder) {
  SessionCookies session;
  constexpr int kThreads = 4;
  constexpr int kRequests = 5;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRequests; ++i) {
      // Numbers the answers p0 to p19, for example t=2 and i=3 give p13. Which thread receives
      // which answer does not matter, because each cookie name is used once and all must end up in
      // the holder.
      server.Enqueue(ScriptedAnswer::Ok("", "Set-Cookie: p" + std::to_string(t * kRequests + i) + "=v\r\n"));
    }
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        // Each request has its own options; the threads share only the session and the server.
        HttpOptions options;
        options.cookies = &session;
        HttpClient(Url("/t"), options);
      }
    });
  }
  // Joining before the text is read ensures that all the merges are finished.
  for (std::thread& thread : threads) thread.join();
  // The added separators let the first and last pairs match the same "; name=v; " pattern as those
  // in the middle. The whole-pair pattern also keeps p1 from matching inside p11.
  const std::string text = "; " + session.Text() + "; ";
  for (int p = 0; p < kThreads * kRequests; ++p) {
    EXPECT_NE(text.find("; p" + std::to_string(p) + "=v; "), std::string::npos) << p;
  }
}

TEST_F(HttpClientWire, RequestObjectIsReused) {
  // Declared outside the calls, so it outlives both of them; the options only point to it.
  HttpRequestObject object;
  ASSERT_TRUE(object.Valid());
  HttpOptions options;
  options.requestObject = &object;
  EXPECT_EQ(HttpClient(Url("/1"), options), "ok");
  EXPECT_EQ(HttpClient(Url("/2"), options), "ok");
  // Two requests over one connection: both counts are needed, since one connection alone would
  // also be seen if the second request had never arrived.
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.ConnectionCount(), 1u);  // the object kept its connection
}

}  // namespace
}  // namespace bexol
