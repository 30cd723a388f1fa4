// The response header parsing of both request routines: a loopback peer answers each request
// with the input, byte for byte, and closes. Redirects are never followed (the input could
// name any host), so nothing but 127.0.0.1 is ever contacted.
#include <thread>

#include "fuzz_input.h"
#include "support/loopback_server.h"
#include "support/socket_io.h"
#include "web/http_client.h"
#include "web/inet_client.h"

namespace {

using namespace bexol::testsupport;

// One listening socket for the whole run; each input gets its own serving thread.
struct Listener {
  Socket socket;
  int port = 0;
  Listener() {
    socket = ListenLoopback(port);
    if (port == 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bexol::fuzz::Require;
  static const Listener listener;
  static const std::string url = "http://127.0.0.1:" + std::to_string(listener.port) + "/activity?page=1";
  const std::string answer(reinterpret_cast<const char*>(data), size);

  // The request routines reuse their handle, so each input is answered after an ordinary
  // answer on the same thread: what one answer leaves in the handle meets the next.
  static const std::string ordinary =
      "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/\r\nX-Before: 1\r\nContent-Length: 2\r\n\r\nok";
  StopSignal stop;
  std::thread peer([&] {
    for (int served = 0;; ++served) {
      Socket socket = AcceptOrStop(listener.socket, stop);
      if (!socket.Valid()) return;
      Connection connection(std::move(socket), stop);
      std::string input;
      if (!ReadRequest(connection, input).empty()) connection.WriteAll(served == 0 ? ordinary : answer);
    }
  });
  {
    bexol::HttpOptions before;
    before.noRedirect = true;
    before.timeoutSeconds = 10;
    (void)bexol::HttpClient(url, before);
  }

  std::string cookies = "a=1; b=2";
  std::string received;
  std::string headers = "X-Test: 1";
  std::string responseHeaders;
  int status = -1;
  bexol::HttpOptions options;
  options.cookies = &cookies;
  options.receivedCookies = &received;
  options.headers = &headers;
  options.responseHeaders = &responseHeaders;
  options.status = &status;
  options.noRedirect = true;
  options.timeoutSeconds = 10;
  const std::string body = bexol::HttpClient(url, options);
  // An unreadable status line ("HTTP/200 11") or an overlong number ("HTTP/2222...") is no
  // answer: no status, no header lines (the seeds unreadable_status_line and overlong_status).
  Require(status == 0 || (status >= 100 && status <= 999), "a status that no status line can carry");
  Require(responseHeaders.empty() || status != 0, "header lines without a status");

  std::string inetCookies = "c=3";
  std::string inetReceived;
  std::string inetHeaders;
  std::string inetResponse;
  bexol::InetOptions inet;
  inet.cookies = &inetCookies;
  inet.receivedCookies = &inetReceived;
  inet.headers = &inetHeaders;
  inet.responseHeaders = &inetResponse;
  inet.noRedirect = true;
  (void)bexol::InetClient(url, inet);

  stop.Raise();
  peer.join();
  return 0;
}
