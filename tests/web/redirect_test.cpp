/*
 * Checks what HttpClient and InetClient carry across a redirect and what they report when the
 * chain fails. A test queues a 302 on the start server that points to the plain or the TLS target,
 * makes one call, then reads the requests the target or the proxy recorded. The caller's cookies,
 * credentials and Host line follow only while the host name stays the same. A chain that does not
 * reach a final answer counts as a failure, with empty body and headers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
using testsupport::RequestHeaderLines;
using testsupport::RequestLine;
using testsupport::ScriptedAnswer;

// Ok supplies a 200 status line, so it is replaced here. Each extra line must bring its own CR LF,
// since the text is added to the header block as it stands.
ScriptedAnswer RedirectTo(const std::string& location, const std::string& extraLines = "") {
  ScriptedAnswer moved = ScriptedAnswer::Ok("", "Location: " + location + "\r\n" + extraLines);
  moved.statusLine = "HTTP/1.1 302 Found";
  return moved;
}

// Compares the start of each header line, case included, so a short prefix such as "Cookie:" finds
// a line whatever its value.
bool HasLine(const std::string& raw, const std::string& prefix) {
  for (const std::string& line : RequestHeaderLines(raw)) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Three servers for one chain: start sends the redirect, target and secure receive it over HTTP
// and HTTPS. Members are destroyed in reverse order, so the servers go before the certificate that
// secure was given by address and before the folder with the CA file.
class Redirects : public ::testing::Test {
 protected:
  void SetUp() override {
    // The certificate must exist before the secure server is built from it. Its PEM text is also
    // written to a file, because the clients take the extra CA as a path.
    certificate = testsupport::MakeCertificate("bexol test site");
    ASSERT_FALSE(certificate.certificatePem.empty());
    caFile = dir.Write("ca.pem", certificate.certificatePem);
    start = std::make_unique<LoopbackServer>();
    target = std::make_unique<LoopbackServer>();
    secure = std::make_unique<LoopbackServer>(&certificate);
    ASSERT_TRUE(start->Started() && target->Started() && secure->Started());
    target->SetDefault(ScriptedAnswer::Ok("there", "Set-Cookie: t=2\r\n"));
    secure->SetDefault(ScriptedAnswer::Ok("there", "Set-Cookie: t=2\r\n"));
  }
  std::string TargetUrl(const std::string& host) const {
    return "http://" + host + ":" + std::to_string(target->Port()) + "/next";
  }

  testsupport::TempDir dir;
  testsupport::TestCertificate certificate;
  std::string caFile;
  std::unique_ptr<LoopbackServer> start, target, secure;
};

// The session goes along while the host name stays (another port or scheme), never to
// another host; the same for both routines.
TEST_F(Redirects, SessionFollowsOnlyOnTheSameHostName) {
  // The start URL uses 127.0.0.1. The last row leads to the same target server as the first, so
  // only the spelling of the host decides whether the session goes along.
  struct Case {
    std::string name;
    std::string location;
    bool https;
    bool cookieSent;
  };
  const Case cases[] = {
      {"other-port", TargetUrl("127.0.0.1"), false, true},
      {"other-scheme-and-port", secure->BaseUrl() + "/next", true, true},
      {"other-host", TargetUrl("localhost"), false, false},
  };
  for (const bool inet : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (inet ? " inet" : " http"));
      LoopbackServer& reached = c.https ? *secure : *target;
      // The servers live through all six passes and keep their requests, so the count is compared
      // with its value just before the call.
      const size_t before = reached.RequestCount();
      start->Enqueue(RedirectTo(c.location, "Set-Cookie: r=1\r\n"));
      std::string cookies = "sid=secret";
      std::string headers = "Host: trial.test\r\nAuthorization: Basic c2l0ZQ==";
      std::string body;
      if (inet) {
        InetOptions options;
        options.cookies = &cookies;
        options.headers = &headers;
        // The certificate was made for this test, so the https row needs it named as an extra CA;
        // the http rows do not use it.
        options.settings.extraCaFile = caFile;
        body = InetClient(start->BaseUrl() + "/start", options);
      } else {
        HttpOptions options;
        options.cookies = &cookies;
        options.headers = &headers;
        options.settings.extraCaFile = caFile;
        body = HttpClient(start->BaseUrl() + "/start", options);
      }
      EXPECT_EQ(body, "there");
      // The same for all three rows: t=2 from the final answer is put before the caller's pair,
      // even where that pair was withheld from the other host.
      EXPECT_EQ(cookies, "t=2; sid=secret");  // the redirect's own cookie is not seen
      ASSERT_EQ(reached.RequestCount(), before + 1);
      const std::string raw = reached.Requests().back();
      EXPECT_EQ(RequestLine(raw), "GET /next HTTP/1.1");
      EXPECT_EQ(HasLine(raw, "Cookie: sid=secret"), c.cookieSent);
      // For the other host this rules out a Cookie line of any content, the redirect's r=1
      // included, not just the caller's pair.
      EXPECT_FALSE(HasLine(raw, "Cookie:") && !c.cookieSent);
      // The first site's own Host line and credentials travel with the session, no further.
      EXPECT_EQ(HasLine(raw, "Authorization: Basic c2l0ZQ=="), c.cookieSent);
      ASSERT_FALSE(RequestHeaderLines(raw).empty());
      // Host is the first header line. On the same host name the caller's own line is sent again,
      // even to another port; for another host it is built from the new URL.
      EXPECT_EQ(RequestHeaderLines(raw)[0],
                c.cookieSent ? "Host: trial.test" : "Host: localhost:" + std::to_string(target->Port()));
    }
  }
}

// After the 302 the form is not sent again: the second request is a GET with an empty body, while
// the cookie still follows to the other port.
TEST_F(Redirects, PostBecomesGetAndKeepsTheSessionOnTheSameHost) {
  start->Enqueue(RedirectTo(TargetUrl("127.0.0.1")));
  std::string cookies = "sid=secret";
  HttpOptions options;
  options.method = 1;
  options.body = "a=1";
  options.cookies = &cookies;
  EXPECT_EQ(HttpClient(start->BaseUrl() + "/form", options), "there");
  ASSERT_EQ(target->RequestCount(), 1u);
  const std::string raw = target->Requests()[0];
  EXPECT_EQ(RequestLine(raw), "GET /next HTTP/1.1");
  EXPECT_EQ(testsupport::RequestBody(raw), "");
  EXPECT_TRUE(HasLine(raw, "Cookie: sid=secret"));
}

// The first hop is plain HTTP and the second HTTPS, so the proxy sees a GET with a full URL and
// then a CONNECT. Both need the credentials, since each is a request to the proxy itself.
TEST_F(Redirects, ProxyCredentialsReachOnlyTheProxy) {
  ForwardProxy proxy;
  ASSERT_TRUE(proxy.Started());
  start->Enqueue(RedirectTo(secure->BaseUrl() + "/secure"));
  HttpOptions options;
  options.proxy = proxy.Address();
  options.proxyUser = "u";
  options.proxyPassword = "p";
  options.settings.extraCaFile = caFile;
  int status = 0;
  options.status = &status;
  EXPECT_EQ(HttpClient(start->BaseUrl() + "/plain", options), "there");
  EXPECT_EQ(status, 200);

  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(RequestLine(requests[0]), "GET " + start->BaseUrl() + "/plain HTTP/1.1");
  // "dTpw" is the Base64 form of "u:p", the user and password joined by a colon.
  EXPECT_TRUE(HasLine(requests[0], "Proxy-Authorization: Basic dTpw"));
  EXPECT_EQ(RequestLine(requests[1]), "CONNECT 127.0.0.1:" + std::to_string(secure->Port()) + " HTTP/1.1");
  EXPECT_TRUE(HasLine(requests[1], "Proxy-Authorization: Basic dTpw"));
  ASSERT_EQ(secure->RequestCount(), 1u);
  // The secure server sees what went through the tunnel. Looking for the bare value as well
  // catches credentials sent under another header name.
  EXPECT_EQ(secure->Requests()[0].find("Proxy-Authorization"), std::string::npos);
  EXPECT_EQ(secure->Requests()[0].find("dTpw"), std::string::npos);
}

// A redirect whose next hop cannot be reached is a failure: nothing of the redirect is kept.
TEST_F(Redirects, FailedHopAfterARedirectIsAFailure) {
  // The listener in the block below takes a free port and closes it at the closing brace, so the
  // number is real but nothing answers there.
  int closedPort = 0;
  { testsupport::Socket listener = testsupport::ListenLoopback(closedPort); }
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closedPort) + "/gone";

  start->Enqueue(RedirectTo(nowhere, "Set-Cookie: r=1\r\nX-Hop: 1\r\n"));
  std::string cookies = "a = 1";
  std::string received = "unset";
  std::string responseHeaders = "unset";
  InetOptions inet;
  inet.cookies = &cookies;
  inet.receivedCookies = &received;
  inet.responseHeaders = &responseHeaders;
  EXPECT_EQ(InetClient(start->BaseUrl() + "/start", inet), "");
  EXPECT_EQ(responseHeaders, "");
  // Holds only the caller's pair in tidied form; r=1 came with the redirect and is dropped
  // together with X-Hop.
  EXPECT_EQ(received, "a=1");
  EXPECT_EQ(cookies, "a=1");

  start->Enqueue(RedirectTo(nowhere, "Set-Cookie: r=1\r\n"));
  // The first call already rewrote the string to "a=1". Without this reset, the last check could
  // not tell whether HttpClient did its own tidying.
  cookies = "a = 1";
  int status = -1;
  HttpOptions http;
  http.cookies = &cookies;
  http.responseHeaders = &responseHeaders;
  http.status = &status;
  EXPECT_EQ(HttpClient(start->BaseUrl() + "/start", http), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(responseHeaders, "");
  EXPECT_EQ(cookies, "a=1");
}

// The default answer redirects every request, so the chain ends only at the client's limit. Going
// over it gives status 0 and no body, not the last 302.
TEST_F(Redirects, EndlessRedirectsAreAFailure) {
  start->SetDefault(RedirectTo("/again"));
  int status = -1;
  HttpOptions options;
  options.status = &status;
  EXPECT_EQ(HttpClient(start->BaseUrl() + "/loop", options), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(start->RequestCount(), 11u);  // the request and ten redirects
}

}  // namespace
}  // namespace bexol
