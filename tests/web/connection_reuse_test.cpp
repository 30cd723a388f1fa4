/*
 * Sends pairs of requests through HttpClient and InetClient on one thread and checks two things at
 * once: the kept-alive connection is reused, and nothing of the earlier request shows in the later
 * one. The loopback server records the raw requests and counts connections, and the forward proxy
 * records what passes through it. Further cases cover a connection the peer closes and one opened
 * under an extra CA.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/forward_proxy.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "web/http_client.h"
#include "web/inet_client.h"

namespace bexol {
namespace {

using testsupport::ForwardProxy;
using testsupport::LoopbackServer;
using testsupport::RequestBody;
using testsupport::RequestHeaderLines;
using testsupport::RequestLine;
using testsupport::ScriptedAnswer;
using Lines = std::vector<std::string>;

// Compared as a whole line; HttpClient sends it last, InetClient second.
const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// What a request may carry that the next one on the same thread must not.
struct Earlier {
  std::string name;
  int method = 0;
  std::string body;
  std::string bodyBytes;
  std::string headers;
  std::string cookies;  // "" for none given
  bool viaProxy = false;
};

// Each case sets something different, so a failure names what leaked. The last combines a cookie
// with the proxy, and HttpClient adds the proxy's user and password.
const Earlier kEarlier[] = {
    {"post-with-body-and-headers", 1, "a=1&b=2", "", "X-Leak: 1\r\nContent-Type: text/plain", "", false},
    {"put-with-bytes", 3, "", "payload", "", "", false},
    {"delete", 5, "", "", "", "", false},
    {"cookies", 0, "", "", "", "sid=secret; u=1", false},
    {"proxy-with-credentials", 0, "", "", "", "sid=secret", true},
};

class ConnectionReuse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(proxy.Started());
    // Every default answer sets a cookie, and ExpectBareGet allows no Cookie line, so a client
    // that kept n=1 by itself would fail.
    server.SetDefault(ScriptedAnswer::Ok("ok", "Set-Cookie: n=1\r\n"));
  }
  std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
  std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(server.Port()); }

  // The last request the server read is a bare GET of `path`: nothing of the one before.
  void ExpectBareGet(const std::string& path, const Lines& lines) {
    // Guards back() below, which is undefined on an empty list.
    ASSERT_GE(server.RequestCount(), 1u);
    const std::string raw = server.Requests().back();
    EXPECT_EQ(RequestLine(raw), "GET " + path + " HTTP/1.1");
    // Compares the full list in order: an extra, missing or moved header fails.
    EXPECT_EQ(RequestHeaderLines(raw), lines);
    EXPECT_EQ(RequestBody(raw), "");
  }

  LoopbackServer server;
  ForwardProxy proxy;
};

TEST_F(ConnectionReuse, HttpClientRequestLeavesNothingForTheNext) {
  for (const Earlier& e : kEarlier) {
    SCOPED_TRACE(e.name);
    std::string headers = e.headers;
    std::string cookies = e.cookies;
    HttpOptions first;
    first.method = e.method;
    first.body = e.body;
    first.bodyBytes = e.bodyBytes;
    first.headers = &headers;
    // The pointer stays unset when the case has no cookies, so "none given" differs from an empty
    // string.
    if (!e.cookies.empty()) first.cookies = &cookies;
    if (e.viaProxy) {
      first.proxy = proxy.Address();
      first.proxyUser = "u";
      first.proxyPassword = "p";
    }
    first.timeoutSeconds = 3;
    EXPECT_EQ(HttpClient(Url("/first"), first), "ok");
    // Counted after the first request, so the proxied case's own entry is in the baseline and only
    // the second request could raise it.
    const size_t proxied = proxy.Requests().size();

    // Starts at a value no answer has, so 200 proves the second request wrote it.
    int status = -1;
    HttpOptions second;
    second.status = &status;
    EXPECT_EQ(HttpClient(Url("/second"), second), "ok");
    EXPECT_EQ(status, 200);
    ExpectBareGet("/second", {HostLine(), "Accept: */*", "Referer: " + Url("/second"), "Accept-Language: zh-cn",
                              kAgentLine});
    EXPECT_EQ(proxy.Requests().size(), proxied);  // straight to the site
  }
  // The direct requests all went over one kept-alive connection (the proxy opened its own).
  EXPECT_EQ(server.ConnectionCount(), 2u);
}

TEST_F(ConnectionReuse, InetClientRequestLeavesNothingForTheNext) {
  for (const Earlier& e : kEarlier) {
    SCOPED_TRACE(e.name);
    std::string headers = e.headers;
    std::string cookies = e.cookies;
    std::string bodyBytes = e.bodyBytes;
    InetOptions first;
    first.method = e.method;
    first.body = e.body;
    first.bodyBytes = &bodyBytes;
    first.headers = &headers;
    if (!e.cookies.empty()) first.cookies = &cookies;
    if (e.viaProxy) first.proxy = proxy.Address();
    EXPECT_EQ(InetClient(Url("/first"), first), "ok");
    const size_t proxied = proxy.Requests().size();

    std::string responseHeaders;
    InetOptions second;
    second.responseHeaders = &responseHeaders;
    EXPECT_EQ(InetClient(Url("/second"), second), "ok");
    EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    ExpectBareGet("/second", {HostLine(), "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
                              "Accept: */*", "Referer: " + Url("/second"), "Accept-Language: zh-cn"});
    EXPECT_EQ(proxy.Requests().size(), proxied);
  }
  // Ten requests in five rounds: nine go direct over one connection, and the tenth arrives over
  // the one the proxy opened.
  EXPECT_EQ(server.ConnectionCount(), 2u);
}

// The count of three follows from the order: /1 and /2 share the first connection, which the
// server then closes; /3 opens the second, which InetClient takes over for /4 and the server
// closes again; /5 opens the third. Five requests in total means none was sent twice.
TEST_F(ConnectionReuse, ConnectionClosedByThePeerIsReopened) {
  ScriptedAnswer closing = ScriptedAnswer::Ok("closing");
  closing.closeAfter = true;
  server.Enqueue(ScriptedAnswer::Ok("one"));
  server.Enqueue(closing);
  EXPECT_EQ(HttpClient(Url("/1")), "one");
  EXPECT_EQ(HttpClient(Url("/2")), "closing");
  HttpOptions post;
  post.method = 1;
  post.body = "k=v";
  EXPECT_EQ(HttpClient(Url("/3"), post), "ok");
  // The POST is the first request after the close, so its body must arrive whole on the new
  // connection.
  EXPECT_EQ(RequestBody(server.Requests().back()), "k=v");
  server.Enqueue(closing);
  EXPECT_EQ(InetClient(Url("/4")), "closing");
  EXPECT_EQ(InetClient(Url("/5")), "ok");
  EXPECT_EQ(server.RequestCount(), 5u);
  EXPECT_EQ(server.ConnectionCount(), 3u);
}

TEST_F(ConnectionReuse, HttpsConnectionIsKeptUnderTheSameTrust) {
  testsupport::TempDir dir;
  const testsupport::TestCertificate certificate = testsupport::MakeCertificate("bexol test site");
  ASSERT_FALSE(certificate.certificatePem.empty());
  // The server gets a pointer to the certificate, which is declared first and so outlives it.
  LoopbackServer secure(&certificate);
  ASSERT_TRUE(secure.Started());
  secure.SetDefault(ScriptedAnswer::Ok("secure"));
  HttpOptions options;
  options.settings.extraCaFile = dir.Write("ca.pem", certificate.certificatePem);
  EXPECT_EQ(HttpClient(secure.BaseUrl() + "/a", options), "secure");
  EXPECT_EQ(HttpClient(secure.BaseUrl() + "/b", options), "secure");
  EXPECT_EQ(secure.ConnectionCount(), 1u);
  // Without the extra CA the kept connection is not used: the site is not trusted.
  EXPECT_EQ(HttpClient(secure.BaseUrl() + "/c"), "");
  // Still only /a and /b: the third call failed before its request reached the server, neither
  // over the kept connection nor over a new one.
  EXPECT_EQ(secure.RequestCount(), 2u);
}

}  // namespace
}  // namespace bexol
