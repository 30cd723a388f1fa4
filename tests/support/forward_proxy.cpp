/*
 * Reads a client's first request and then follows one of two paths: CONNECT turns the connection
 * into a raw byte tunnel, while other requests are forwarded one after another, each waiting for
 * its response. Connections are served on the acceptor's threads and share only the list of
 * recorded requests, which a mutex guards. The acceptor's stop signal goes to both ends of a
 * connection and to the tunnel, so Stop can end waiting reads.
 */
#include "support/forward_proxy.h"

#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <strings.h>

#include "support/loopback_server.h"

namespace bexol::testsupport {
namespace {

// "host:port" of an absolute-form or authority-form request target.
bool TargetOf(const std::string& requestLine, std::string& host, int& port) {
  const size_t space = requestLine.find(' ');
  if (space == std::string::npos) return false;
  std::string target = requestLine.substr(space + 1, requestLine.find(' ', space + 1) - space - 1);
  const size_t scheme = target.find("://");
  if (scheme != std::string::npos) target = target.substr(scheme + 3);
  target = target.substr(0, target.find('/'));
  const size_t colon = target.rfind(':');
  host = target.substr(0, colon);
  // A missing port means 80. atoi gives 0 for text that is not a number, which the next line
  // rejects.
  port = colon == std::string::npos ? 80 : std::atoi(target.c_str() + colon + 1);
  return !host.empty() && port > 0;
}

// Copies bytes both ways until one side closes or the stop signal rises.
void Relay(int a, int b, const StopSignal& stop) {
  char buffer[16384];
  for (;;) {
    pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the data, so a stop ends the tunnel even while bytes keep arriving.
    if (fds[2].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just readable data: after a hang-up or an error, recv returns 0 or
      // less and ends the relay.
      if (fds[i].revents == 0) continue;
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      const int to = i == 0 ? b : a;
      ssize_t sent = 0;
      // send may take fewer bytes than offered, so the rest is sent again from where it stopped.
      while (sent < n) {
        const ssize_t m = send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (m <= 0) return;
        sent += m;
      }
    }
  }
}

// One whole response from `upstream` (head and Content-Length body, or everything up to
// the close when there is no length); `closed` tells that the target ended the connection.
std::string ReadResponse(Connection& upstream, std::string& input, bool& closed) {
  // input belongs to the caller and may already hold bytes read past the previous response, so it
  // is searched before anything more is read.
  size_t headEnd = input.find("\r\n\r\n");
  while (headEnd == std::string::npos) {
    const std::string more = upstream.ReadSome();
    if (more.empty()) return {};
    input += more;
    headEnd = input.find("\r\n\r\n");
  }
  bool hasLength = false;
  size_t length = 0;
  for (const std::string& line : RequestHeaderLines(input.substr(0, headEnd + 4))) {
    if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
      hasLength = true;
      length = std::strtoul(line.c_str() + 15, nullptr, 10);
    }
  }
  // With the blank line found at offset 40 and a Content-Length of 5, the response is 40 + 4 + 5 =
  // 49 bytes. Without a length, the loop below ends only when the target closes.
  const size_t total = headEnd + 4 + length;
  while (!hasLength || input.size() < total) {
    const std::string more = upstream.ReadSome();
    if (more.empty()) {
      closed = true;
      break;
    }
    input += more;
  }
  // After an early close fewer bytes than announced are there, and the partial response is passed
  // on as it is.
  const size_t take = hasLength ? std::min(total, input.size()) : input.size();
  std::string response = input.substr(0, take);
  input.erase(0, take);
  return response;
}

}  // namespace

ForwardProxy::ForwardProxy() {
  std::signal(SIGPIPE, SIG_IGN);
  acceptor_.Start([this](Socket socket) { Serve(std::move(socket)); });
}

// Joins the serving threads while the request list and mutex they use still exist.
ForwardProxy::~ForwardProxy() { Stop(); }

std::string ForwardProxy::Address() const { return "127.0.0.1:" + std::to_string(Port()); }

std::vector<std::string> ForwardProxy::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ForwardProxy::Stop() { acceptor_.Stop(); }

void ForwardProxy::Serve(Socket client) {
  Connection connection(std::move(client), acceptor_.Signal());
  std::string input;
  std::string request = ReadRequest(connection, input);
  if (request.empty()) return;
  if (RequestLine(request).compare(0, 8, "CONNECT ") == 0) {
    Record(request);
    std::string host;
    int port = 0;
    Socket target = TargetOf(RequestLine(request), host, port) ? ConnectLoopback(host, port) : Socket();
    if (!target.Valid()) {
      connection.WriteAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    if (!connection.WriteAll("HTTP/1.1 200 Connection established\r\n\r\n")) return;
    // Bytes the client sent right behind its CONNECT are already in input. They must go out first,
    // because Relay sees only what is still in the sockets.
    if (!input.empty() && send(target.Fd(), input.data(), input.size(), MSG_NOSIGNAL) < 0) return;
    Relay(connection.Fd(), target.Fd(), acceptor_.Signal());
    return;
  }
  // Forwarded requests on a kept-alive connection: each one is recorded and goes to its own
  // target; the target connection is kept while the next request names the same one.
  std::string targetKey;
  std::unique_ptr<Connection> upstream;
  std::string upstreamInput;
  while (!request.empty()) {
    Record(request);
    std::string host;
    int port = 0;
    if (!TargetOf(RequestLine(request), host, port)) return;
    const std::string key = host + ":" + std::to_string(port);
    if (!upstream || key != targetKey) {
      // Connection and leftover input are dropped together, since the leftovers came from the old
      // target.
      upstream.reset();
      upstreamInput.clear();
      Socket target = ConnectLoopback(host, port);
      if (!target.Valid()) {
        connection.WriteAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
      }
      upstream = std::make_unique<Connection>(std::move(target), acceptor_.Signal());
      targetKey = key;
    }
    if (!upstream->WriteAll(request)) return;
    bool closed = false;
    const std::string response = ReadResponse(*upstream, upstreamInput, closed);
    // The response is delivered before closed ends the loop. Closing the client's side too is what
    // marks the end of a body that had no length.
    if (response.empty() || !connection.WriteAll(response) || closed) return;
    request = ReadRequest(connection, input);
  }
}

void ForwardProxy::Record(const std::string& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
}

}  // namespace bexol::testsupport
