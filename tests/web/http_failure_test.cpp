/*
 * Pins what HttpClient reports when an exchange goes wrong, is redirected, or passes through TLS
 * or a proxy. Fetch wires all the output pointers to one Outcome, and ExpectTransportFailure
 * checks that a failed exchange leaves the same result whatever broke it. The peers are local
 * servers that stay silent, cut the connection, redirect or present a certificate. Request counts
 * then tell how far a call got: a failure after the request was read differs from one that never
 * reached the server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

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
using testsupport::MakeCertificate;
using testsupport::RequestHeaderLines;
using testsupport::RequestLine;
using testsupport::ScriptedAnswer;
using testsupport::TempDir;
using testsupport::TestCertificate;

// The starting values of status, responseHeaders and received differ from what a failure leaves,
// so a call that did not write them is noticed.
struct Outcome {
  std::string body;
  int status = -1;
  std::string responseHeaders = "unset";
  std::string received = "unset";
  std::string cookies;
};

// Takes the options by value and points the copy at fields of out, so the caller's options keep
// their own pointers and can be reused. The default cookie text has spaces around "=", so that its
// rewriting to "a=1" shows even when nothing was received.
Outcome Fetch(const std::string& url, HttpOptions options = {}, std::string cookies = "a = 1") {
  Outcome out;
  out.cookies = std::move(cookies);
  options.cookies = &out.cookies;
  options.receivedCookies = &out.received;
  options.responseHeaders = &out.responseHeaders;
  options.status = &out.status;
  out.body = HttpClient(url, options);
  return out;
}

// The failure contract: nothing received, the given cookies rewritten in normal form.
void ExpectTransportFailure(const Outcome& out) {
  EXPECT_EQ(out.body, "");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.responseHeaders, "");
  EXPECT_EQ(out.received, "a=1");  // the merged text: no new pairs
  EXPECT_EQ(out.cookies, "a=1");
}

// Has the system pick a port by listening on it, then ends the listener's scope before returning,
// so the number comes from a listener that no longer exists.
int ClosedPort() {
  testsupport::StopSignal stop;
  int port = 0;
  { testsupport::Socket listener = testsupport::ListenLoopback(port); }
  return port;
}

TEST(HttpClientFailure, SilentServerEndsWithinTheTimeout) {
  LoopbackServer server;
  ASSERT_TRUE(server.Started());
  ScriptedAnswer silent;
  silent.kind = ScriptedAnswer::Kind::NeverAnswer;
  server.SetDefault(silent);
  HttpOptions options;
  options.timeoutSeconds = 1;
  const auto start = std::chrono::steady_clock::now();
  const Outcome out = Fetch(server.BaseUrl() + "/slow", options);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ExpectTransportFailure(out);
  // The bound is far above the one-second timeout, to allow for a slow machine while still
  // catching a call that does not stop.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  // The request did arrive, so the call failed while waiting for the answer, not while connecting.
  EXPECT_EQ(server.RequestCount(), 1u);
}

// Time-out -1 and InetClient leave the bounds to the platform, whose bounds are finite:
// a silent peer ends the call (the 60 s bound shortened here), guarded from outside.
TEST(HttpClientFailure, PlatformBoundEndsASilentPeer) {
  // Checks the real default first, because the calls below use a shortened one.
  EXPECT_EQ(WebSettings{}.platformTimeoutMs, 60000);
  LoopbackServer server;
  ASSERT_TRUE(server.Started());
  ScriptedAnswer silent;
  silent.kind = ScriptedAnswer::Kind::NeverAnswer;
  server.SetDefault(silent);
  WebSettings shortBound;
  shortBound.platformTimeoutMs = 1000;
  for (const bool inet : {false, true}) {
    SCOPED_TRACE(inet ? "InetClient" : "HttpClient -1");
    // Runs the call on another thread so that a hang can be noticed here. The future of std::async
    // waits for its task when destroyed, so a stuck call has to be released before the test can
    // leave.
    auto call = std::async(std::launch::async, [&] {
      if (inet) {
        InetOptions options;
        options.settings = shortBound;
        return InetClient(server.BaseUrl() + "/silent", options);
      }
      HttpOptions options;
      options.timeoutSeconds = -1;
      options.settings = shortBound;
      return HttpClient(server.BaseUrl() + "/silent", options);
    });
    // Twenty seconds is far beyond the one-second bound, so only a call that ignores the bound
    // runs out of this wait.
    const bool ended = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) server.Stop();  // lets the stuck call return so the test can end
    EXPECT_TRUE(ended);
    EXPECT_EQ(call.get(), "");
    // Server.Stop() has run in this case, so the second round would have no server to talk to.
    if (!ended) return;
  }
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(HttpClientFailure, SlowAnswerWithinTheTimeoutArrives) {
  LoopbackServer server;
  ASSERT_TRUE(server.Started());
  ScriptedAnswer slow = ScriptedAnswer::Ok("late");
  slow.delay = std::chrono::milliseconds(300);
  server.SetDefault(slow);
  // A delay of 300 ms must fit in all three settings: the platform's bound for -1, whatever 0
  // selects, and two seconds.
  for (const int timeout : {-1, 0, 2}) {
    SCOPED_TRACE(timeout);
    HttpOptions options;
    options.timeoutSeconds = timeout;
    const Outcome out = Fetch(server.BaseUrl() + "/late", options);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body, "late");
  }
}

TEST(HttpClientFailure, TransportFailures) {
  LoopbackServer server;
  ASSERT_TRUE(server.Started());
  // The cut answer carries a cookie. The failure check expects just "a=1", so a cookie from an
  // incomplete answer must not be merged.
  ScriptedAnswer cut = ScriptedAnswer::Ok(std::string(4000, 'x'), "Set-Cookie: z=1\r\n");
  cut.kind = ScriptedAnswer::Kind::CloseMidBody;
  ScriptedAnswer hangUp;
  hangUp.kind = ScriptedAnswer::Kind::CloseWithoutAnswer;
  ScriptedAnswer cutHead = ScriptedAnswer::Ok("", "Set-Cookie: h=1\r\n");
  cutHead.kind = ScriptedAnswer::Kind::CloseMidHead;
  // The queue order must match the first three rows below, since the server hands out the answers
  // in the order of the requests.
  server.Enqueue(cut);
  server.Enqueue(hangUp);
  server.Enqueue(cutHead);
  struct Case {
    std::string name, url;
  };
  const Case cases[] = {
      {"closed-mid-body", server.BaseUrl() + "/cut"},
      {"closed-without-answer", server.BaseUrl() + "/hangup"},
      {"closed-mid-head", server.BaseUrl() + "/cut-head"},
      {"unreachable-port", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"},
      {"empty-host", "http:///activity"},
      {"empty-host-with-port", "http://:80/activity"},
      {"other-scheme", "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTransportFailure(Fetch(c.url));
  }
  // Only the three cut connections reached the server. The "other-scheme" row names this very
  // port, so the count also shows that ftp was refused before a request was sent.
  EXPECT_EQ(server.RequestCount(), 3u);
}

TEST(HttpClientFailure, ErrorStatusIsAnOrdinaryAnswer) {
  LoopbackServer server;
  ASSERT_TRUE(server.Started());
  ScriptedAnswer error = ScriptedAnswer::Ok("oops", "Set-Cookie: e=1; path=/\r\n");
  error.statusLine = "HTTP/1.1 500 Internal Server Error";
  server.Enqueue(error);
  const Outcome out = Fetch(server.BaseUrl() + "/e");
  EXPECT_EQ(out.status, 500);
  EXPECT_EQ(out.body, "oops");
  // The cookies of a 500 answer are merged just like those of a 200.
  EXPECT_EQ(out.received, "e=1; a=1");
}

TEST(HttpClientFailure, RedirectsFollowedOrNot) {
  LoopbackServer server;
  ASSERT_TRUE(server.Started());
  ScriptedAnswer moved = ScriptedAnswer::Ok("moved", "Location: /final\r\nSet-Cookie: r=1\r\n");
  moved.statusLine = "HTTP/1.1 302 Found";
  const ScriptedAnswer final = ScriptedAnswer::Ok("final", "Set-Cookie: f=2\r\n");

  // Queued in pairs: the first request takes the redirect and the one that follows it takes the
  // final answer.
  server.Enqueue(moved);
  server.Enqueue(final);
  Outcome out = Fetch(server.BaseUrl() + "/start");
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, "final");
  EXPECT_EQ(out.responseHeaders, "Set-Cookie: f=2\r\nContent-Length: 5\r\n");
  EXPECT_EQ(out.cookies, "f=2; a=1");  // the redirect's cookie is not seen
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(RequestLine(server.Requests()[1]), "GET /final HTTP/1.1");

  // Only one answer is queued, since with noRedirect the 302 itself is the result and its body,
  // status and cookie are all reported.
  server.Enqueue(moved);
  HttpOptions options;
  options.noRedirect = true;
  out = Fetch(server.BaseUrl() + "/start", options);
  EXPECT_EQ(out.status, 302);
  EXPECT_EQ(out.body, "moved");
  // The same r=1 that was passed over when the redirect was followed is merged here, because its
  // answer is now the last one.
  EXPECT_EQ(out.cookies, "r=1; a=1");
  EXPECT_EQ(server.RequestCount(), 3u);

  // Where the exchange ended: the last hop's address (a login page a session was sent to).
  std::string finalUrl = "stale";
  HttpOptions told;
  told.finalUrl = &finalUrl;
  server.Enqueue(moved);
  server.Enqueue(final);
  Fetch(server.BaseUrl() + "/start", told);
  EXPECT_EQ(finalUrl, server.BaseUrl() + "/final");
  // The options are reused, so noRedirect stays set for the remaining calls.
  told.noRedirect = true;
  server.Enqueue(moved);
  Fetch(server.BaseUrl() + "/start", told);
  EXPECT_EQ(finalUrl, server.BaseUrl() + "/start");
  Fetch("http://127.0.0.1:1/start", told);  // nothing listens there
  EXPECT_EQ(finalUrl, "") << "no answer, no address";
}

// Makes two separate certificates but writes only the first to ca.pem, so a server using the
// second has nothing in that file to vouch for it.
class HttpClientTls : public ::testing::Test {
 protected:
  void SetUp() override {
    trusted = MakeCertificate("bexol test site");
    untrusted = MakeCertificate("bexol stranger");
    ASSERT_FALSE(trusted.certificatePem.empty());
    ASSERT_FALSE(untrusted.certificatePem.empty());
    caFile = dir.Write("ca.pem", trusted.certificatePem);
  }
  TempDir dir;
  TestCertificate trusted;
  TestCertificate untrusted;
  std::string caFile;
};

TEST_F(HttpClientTls, ExtraCaIsTrustedAndNothingElse) {
  LoopbackServer good(&trusted);
  LoopbackServer stranger(&untrusted);
  ASSERT_TRUE(good.Started());
  ASSERT_TRUE(stranger.Started());
  good.SetDefault(ScriptedAnswer::Ok("secure", "Set-Cookie: s=1\r\n"));
  stranger.SetDefault(ScriptedAnswer::Ok("should not be read"));

  HttpOptions withCa;
  withCa.settings.extraCaFile = caFile;
  Outcome out = Fetch(good.BaseUrl() + "/login", withCa);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, "secure");
  EXPECT_EQ(out.cookies, "s=1; a=1");

  // The file admits its own certificate only; another self-made one still fails with the same
  // options.
  ExpectTransportFailure(Fetch(stranger.BaseUrl() + "/login", withCa));
  ExpectTransportFailure(Fetch(good.BaseUrl() + "/login"));  // the system's trust alone
  HttpOptions missingFile;
  missingFile.settings.extraCaFile = dir.Path().string() + "/missing.pem";
  // A CA file that cannot be found fails the call instead of being ignored.
  ExpectTransportFailure(Fetch(good.BaseUrl() + "/login", missingFile));
  // The refusals came before any request was sent, so neither the path nor the cookies reached the
  // stranger. The good server saw only the first of its three calls.
  EXPECT_EQ(stranger.RequestCount(), 0u);
  EXPECT_EQ(good.RequestCount(), 1u);
}

TEST_F(HttpClientTls, ProxyWithBasicAuthorisation) {
  ForwardProxy proxy;
  LoopbackServer plain;
  LoopbackServer secure(&trusted);
  ASSERT_TRUE(proxy.Started());
  ASSERT_TRUE(plain.Started());
  ASSERT_TRUE(secure.Started());
  plain.SetDefault(ScriptedAnswer::Ok("via proxy"));
  secure.SetDefault(ScriptedAnswer::Ok("via tunnel"));

  HttpOptions options;
  options.proxy = proxy.Address();
  options.proxyUser = "u";
  options.proxyPassword = "p";
  options.settings.extraCaFile = caFile;
  EXPECT_EQ(Fetch(plain.BaseUrl() + "/x", options).body, "via proxy");
  EXPECT_EQ(Fetch(secure.BaseUrl() + "/y", options).body, "via tunnel");
  // Mode 0 withholds the credentials even though user and password are still set; the proxy here
  // answers without them.
  options.proxyAuthMode = 0;
  EXPECT_EQ(Fetch(plain.BaseUrl() + "/z", options).body, "via proxy");

  const auto requests = proxy.Requests();
  // An https exchange shows up at the proxy as its CONNECT alone, so three fetches make three
  // entries.
  ASSERT_EQ(requests.size(), 3u);
  // A plain request names the full address on its request line, because the proxy needs it to find
  // the site. For https it sees only host and port.
  EXPECT_EQ(RequestLine(requests[0]), "GET " + plain.BaseUrl() + "/x HTTP/1.1");
  const auto plainLines = RequestHeaderLines(requests[0]);
  ASSERT_GE(plainLines.size(), 2u);
  EXPECT_EQ(plainLines[1], "Proxy-Authorization: Basic dTpw");
  EXPECT_EQ(RequestLine(requests[1]), "CONNECT 127.0.0.1:" + std::to_string(secure.Port()) + " HTTP/1.1");
  // The line breaks on both sides make the search match a whole header line, not part of one.
  EXPECT_NE(requests[1].find("\r\nProxy-Authorization: Basic dTpw\r\n"), std::string::npos);
  EXPECT_EQ(requests[2].find("Proxy-Authorization"), std::string::npos);
  // The tunnelled site never sees the proxy's credentials.
  ASSERT_EQ(secure.RequestCount(), 1u);
  EXPECT_EQ(secure.Requests()[0].find("Proxy-Authorization"), std::string::npos);
}

}  // namespace
}  // namespace bexol
