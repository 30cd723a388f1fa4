#pragma once
// Blocking loopback sockets for the test peers: a listener on a free port of 127.0.0.1,
// connections (plain or TLS) whose reads give up when the owner's stop signal is raised.
#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace bexol::testsupport {

// A pipe that, once raised, wakes every poll that watches it.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  void Raise();
  int Fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept;
  int Fd() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Listens on 127.0.0.1 at a free port; 0 as port on failure.
Socket ListenLoopback(int& port);
// Waits for a connection or the stop signal; an invalid socket on stop.
Socket AcceptOrStop(const Socket& listener, const StopSignal& stop);
Socket ConnectLoopback(const std::string& host, int port);

struct SslDeleter {
  void operator()(SSL* ssl) const;
};
struct SslContextDeleter {
  void operator()(SSL_CTX* context) const;
};
using SslContext = std::unique_ptr<SSL_CTX, SslContextDeleter>;
// A server context with the PEM certificate and key; null on failure.
SslContext MakeServerContext(const std::string& certificatePem, const std::string& privateKeyPem);

class Connection {
 public:
  Connection(Socket socket, const StopSignal& stop);
  // Runs the TLS handshake as the server; false when it fails.
  bool AcceptTls(SSL_CTX* context);
  // Some bytes, or "" when the peer closed, the stop signal rose or an error occurred.
  std::string ReadSome();
  bool WriteAll(std::string_view bytes);
  int Fd() const { return socket_.Fd(); }
  void Close();

 private:
  Socket socket_;
  const StopSignal& stop_;
  std::unique_ptr<SSL, SslDeleter> ssl_;
};

}  // namespace bexol::testsupport
