#pragma once
// A scripted HTTP/HTTPS peer on 127.0.0.1: records each request's raw bytes in arrival
// order and answers from a queue of scripted answers (then a default answer).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "support/connection_acceptor.h"
#include "support/socket_io.h"
#include "support/test_certificate.h"

namespace bexol::testsupport {

struct ScriptedAnswer {
  enum class Kind {
    Answer,              // status line, header lines, body
    CloseWithoutAnswer,  // the connection is closed once the request has been read
    CloseMidBody,        // headers announce the whole body; half of it is sent, then close
    CloseMidHead,        // status line and header lines without the closing blank line, then close
    NeverAnswer,         // the connection stays open and silent until the server stops
    Raw,                 // `body` is the whole answer, sent byte for byte
  };
  Kind kind = Kind::Answer;
  std::string statusLine = "HTTP/1.1 200 OK";
  // Raw header lines, each ending with CR LF (several Set-Cookie lines allowed).
  std::string headerLines;
  std::string body;
  bool addContentLength = true;  // appends "Content-Length: <body size>"
  std::chrono::milliseconds delay{0};  // before anything is sent
  bool closeAfter = false;  // the connection is closed after the answer (no "Connection: close")

  static ScriptedAnswer Ok(std::string body, std::string headerLines = "");
};

class LoopbackServer {
 public:
  // Plain HTTP without a certificate, HTTPS with one.
  explicit LoopbackServer(const TestCertificate* certificate = nullptr);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Started() const { return acceptor_.Port() != 0; }
  int Port() const { return acceptor_.Port(); }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string BaseUrl() const;

  void Enqueue(ScriptedAnswer answer);
  void SetDefault(ScriptedAnswer answer);
  // Raw bytes (request line, headers, body) of every request read so far, in order.
  std::vector<std::string> Requests() const;
  size_t RequestCount() const;
  // Connections accepted so far (a failed TLS handshake counts, but records no request).
  size_t ConnectionCount() const;
  void Stop();

 private:
  void Serve(Socket socket);
  ScriptedAnswer NextAnswer();
  bool WaitOrStop(std::chrono::milliseconds delay);

  bool tls_ = false;
  SslContext context_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::deque<ScriptedAnswer> queue_;
  ScriptedAnswer default_;
  std::vector<std::string> requests_;
  ConnectionAcceptor acceptor_;
};

// Reads one request (head and Content-Length body) from `input`, which keeps the bytes
// after it; "" when the input holds no complete request yet.
std::string TakeRequest(std::string& input);
// Reads from the connection until `input` holds one whole request and takes it; "" when
// the connection ends first.
std::string ReadRequest(Connection& connection, std::string& input);

// The header lines of a raw request (without the request line), and its body.
std::vector<std::string> RequestHeaderLines(const std::string& raw);
std::string RequestLine(const std::string& raw);
std::string RequestBody(const std::string& raw);

}  // namespace bexol::testsupport
