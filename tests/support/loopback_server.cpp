/*
 * Plays scripted answers to HTTP or HTTPS clients and records the raw requests. Serve runs on a
 * thread per connection: it reads a whole request, records it, takes the next answer, waits out
 * its delay and then writes or breaks off as the answer's kind says. One mutex guards the queue,
 * the records and the stopping flag, and the queue is common to all connections, so parallel
 * clients take answers in the order they reach it.
 */
#include "support/loopback_server.h"

#include <csignal>
#include <cstdlib>
#include <strings.h>

namespace bexol::testsupport {

ScriptedAnswer ScriptedAnswer::Ok(std::string body, std::string headerLines) {
  ScriptedAnswer answer;
  answer.body = std::move(body);
  answer.headerLines = std::move(headerLines);
  return answer;
}

// Takes one complete request off the front of input, or returns an empty string and leaves input
// untouched while bytes are missing. With the blank line at offset 60 and a Content-Length of 10,
// a request is 74 bytes; of 80 buffered bytes, 6 stay for the next call. No length header means no
// body.
std::string TakeRequest(std::string& input) {
  const size_t headEnd = input.find("\r\n\r\n");
  if (headEnd == std::string::npos) return "";
  size_t bodyLength = 0;
  for (const std::string& line : RequestHeaderLines(input.substr(0, headEnd + 4))) {
    if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) bodyLength = std::strtoul(line.c_str() + 15, nullptr, 10);
  }
  const size_t total = headEnd + 4 + bodyLength;
  if (input.size() < total) return "";
  std::string request = input.substr(0, total);
  input.erase(0, total);
  return request;
}

std::vector<std::string> RequestHeaderLines(const std::string& raw) {
  std::vector<std::string> lines;
  // Starting at the first line break skips the request line, or the status line when the proxy
  // passes a response head. Each round leaves pos on the break that ends a line, and the blank
  // line ends the loop.
  size_t pos = raw.find("\r\n");
  while (pos != std::string::npos) {
    pos += 2;
    const size_t end = raw.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    lines.push_back(raw.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string ReadRequest(Connection& connection, std::string& input) {
  // The buffer is tried before the socket, because a request that arrived together with the
  // previous one may already be complete and a read could then block.
  std::string request = TakeRequest(input);
  while (request.empty()) {
    const std::string more = connection.ReadSome();
    if (more.empty()) return {};
    input += more;
    request = TakeRequest(input);
  }
  return request;
}

std::string RequestLine(const std::string& raw) { return raw.substr(0, raw.find("\r\n")); }

std::string RequestBody(const std::string& raw) {
  const size_t headEnd = raw.find("\r\n\r\n");
  return headEnd == std::string::npos ? std::string() : raw.substr(headEnd + 4);
}

LoopbackServer::LoopbackServer(const TestCertificate* certificate) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
  if (certificate != nullptr) {
    tls_ = true;
    context_ = MakeServerContext(certificate->certificatePem, certificate->privateKeyPem);
    // Without a context the acceptor is not started, so nothing is ever served.
    if (!context_) return;
  }
  acceptor_.Start([this](Socket socket) { Serve(std::move(socket)); });
}

LoopbackServer::~LoopbackServer() { Stop(); }

std::string LoopbackServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port());
}

void LoopbackServer::Enqueue(ScriptedAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(answer));
}

void LoopbackServer::SetDefault(ScriptedAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_ = std::move(answer);
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t LoopbackServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

size_t LoopbackServer::ConnectionCount() const { return acceptor_.Accepted(); }

void LoopbackServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  // Has to come before the acceptor's Stop, which joins the serving threads: one of them may be
  // sleeping in WaitOrStop, which wakes on this condition and not on the stop signal.
  stopped_.notify_all();
  acceptor_.Stop();
}

ScriptedAnswer LoopbackServer::NextAnswer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The default is copied and can answer any number of requests, while a queued answer is used
  // once.
  if (queue_.empty()) return default_;
  ScriptedAnswer answer = std::move(queue_.front());
  queue_.pop_front();
  return answer;
}

// True when the delay ran out, false when the server is stopping. A negative delay waits for the
// stop alone.
bool LoopbackServer::WaitOrStop(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (delay.count() < 0) {
    stopped_.wait(lock, [this] { return stopping_; });
    return false;
  }
  return !stopped_.wait_for(lock, delay, [this] { return stopping_; });
}

void LoopbackServer::Serve(Socket socket) {
  Connection connection(std::move(socket), acceptor_.Signal());
  if (tls_ && !connection.AcceptTls(context_.get())) return;
  std::string input;
  for (;;) {
    const std::string request = ReadRequest(connection, input);
    if (request.empty()) return;
    {
      // Recorded before the answer is sent, so a client that has its answer can count on its
      // request being listed.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    const ScriptedAnswer answer = NextAnswer();
    if (answer.delay.count() > 0 && !WaitOrStop(answer.delay)) return;
    switch (answer.kind) {
      case ScriptedAnswer::Kind::NeverAnswer:
        WaitOrStop(std::chrono::milliseconds(-1));
        return;
      case ScriptedAnswer::Kind::CloseWithoutAnswer:
        return;
      case ScriptedAnswer::Kind::CloseMidHead:
        // The blank line that would end the head is left out, so the client sees the connection
        // close inside it.
        connection.WriteAll(answer.statusLine + "\r\n" + answer.headerLines);
        return;
      case ScriptedAnswer::Kind::Answer:
      case ScriptedAnswer::Kind::CloseMidBody: {
        std::string head = answer.statusLine + "\r\n" + answer.headerLines;
        // The length is that of the full body even when it will be cut: a body of 10 bytes is
        // announced as 10, 5 are sent, and the connection closes.
        if (answer.addContentLength) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        head += "\r\n";
        const bool cut = answer.kind == ScriptedAnswer::Kind::CloseMidBody;
        const std::string body = cut ? answer.body.substr(0, answer.body.size() / 2) : answer.body;
        if (!connection.WriteAll(head + body) || cut) return;
        break;
      }
      case ScriptedAnswer::Kind::Raw:
        // The body is sent exactly as scripted, so it must contain its own status line and headers
        // if the client is to see them.
        if (!connection.WriteAll(answer.body)) return;
        break;
    }
    if (answer.closeAfter) return;
  }
}

}  // namespace bexol::testsupport
