/*
 * Feeds hand-written answers to both request routines to check how header blocks are split into
 * lines when some or all line ends are bare LF. The same bytes are queued once for HttpClient and
 * once for InetClient, and both must give the same cookies and CR LF lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/loopback_server.h"
#include "web/http_client.h"
#include "web/inet_client.h"

namespace bexol {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;

// For this kind the body field holds the whole answer, status line and headers included, so the
// test controls every line end.
ScriptedAnswer RawAnswer(std::string bytes) {
  ScriptedAnswer answer;
  answer.kind = ScriptedAnswer::Kind::Raw;
  answer.body = std::move(bytes);
  return answer;
}

// Header blocks with bare LF line ends (alone or mixed with CR LF) read as CR LF blocks.
TEST(ResponseHead, BareLineFeedsAreAccepted) {
  LoopbackServer server;
  ASSERT_TRUE(server.Started());
  const std::string lfOnly = "HTTP/1.1 200 OK\nset-cookie: a=1; path=/\nX-Y: z\nSet-Cookie: b=2\nContent-Length: 2\n\nok";
  // Even the blank line that closes the block is a bare LF after a CR LF, so searching for CR LF
  // CR LF would not find the end of the headers.
  const std::string mixed = "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\nX-Y: z\r\nSet-Cookie: b=2\nContent-Length: 2\r\n\nok";
  const std::string lines = "Set-Cookie: a=1; path=/\r\nX-Y: z\r\nSet-Cookie: b=2\r\nContent-Length: 2\r\n";
  for (const std::string& raw : {lfOnly, mixed}) {
    SCOPED_TRACE(raw == lfOnly ? "LF only" : "mixed");
    server.Enqueue(RawAnswer(raw));
    std::string cookies = "c=3";
    std::string received;
    std::string responseHeaders;
    int status = 0;
    HttpOptions http;
    http.cookies = &cookies;
    http.receivedCookies = &received;
    http.responseHeaders = &responseHeaders;
    http.status = &status;
    EXPECT_EQ(HttpClient(server.BaseUrl() + "/h", http), "ok");
    EXPECT_EQ(status, 200);
    // HttpClient leaves out the status line and the closing blank line; InetClient, further down,
    // returns both around the same lines.
    EXPECT_EQ(responseHeaders, lines);
    EXPECT_EQ(cookies, "a=1; b=2; c=3");

    server.Enqueue(RawAnswer(raw));
    // HttpClient has merged its cookies into this string, so it is reset to give InetClient the
    // same start.
    cookies = "c=3";
    InetOptions inet;
    inet.cookies = &cookies;
    inet.receivedCookies = &received;
    inet.responseHeaders = &responseHeaders;
    EXPECT_EQ(InetClient(server.BaseUrl() + "/i", inet), "ok");
    EXPECT_EQ(responseHeaders, "HTTP/1.1 200 OK\r\n" + lines + "\r\n");
    EXPECT_EQ(received, "a=1; b=2; c=3");
  }
}

}  // namespace
}  // namespace bexol
