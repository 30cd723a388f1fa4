/*
 * Implements the blocking TCP and TLS plumbing of the test peers with POSIX sockets and OpenSSL.
 * ListenLoopback opens the listener, AcceptOrStop turns an incoming connection into a Socket, and
 * a Connection takes that Socket over, with a TLS handshake if asked, before it reads and writes.
 * Waits for a connection or for readable data share one poll that also watches the stop pipe, so
 * Raise can end them from another thread. Failures come back as invalid sockets, null, empty
 * strings or false.
 */
#include "support/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace bexol::testsupport {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// True when `fd` is readable; false when the stop signal rose first.
bool WaitReadable(int fd, const StopSignal& stop) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The stop pipe is checked first, so stop wins when both descriptors are ready.
    if (fds[1].revents != 0) return false;
    // Any event counts, hang-up and error included: the accept or read that follows then reports
    // the failure.
    if (fds[0].revents != 0) return true;
  }
}

}  // namespace

StopSignal::StopSignal() {
  // With -1 in both slots Raise and the destructor do nothing, and poll ignores the negative
  // descriptor.
  if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

StopSignal::~StopSignal() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void StopSignal::Raise() {
  const char byte = 1;
  // Nothing here reads the byte back, so the pipe stays readable and one Raise also ends waits
  // that begin later.
  if (fds_[1] >= 0) (void)!write(fds_[1], &byte, 1);
}

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Socket ListenLoopback(int& port) {
  port = 0;
  Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.Valid()) return s;
  const int yes = 1;
  setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // The zeroed sin_port asks the kernel for a free port; getsockname below reads back the one it
  // chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s.Fd(), 64) != 0) {
    return Socket();
  }
  socklen_t length = sizeof address;
  getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

Socket AcceptOrStop(const Socket& listener, const StopSignal& stop) {
  if (!WaitReadable(listener.Fd(), stop)) return Socket();
  Socket s(accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
  if (s.Valid()) {
    // A peer that stalls inside a handshake must not hold a test peer forever.
    timeval limit{5, 0};
    setsockopt(s.Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  return s;
}

Socket ConnectLoopback(const std::string& host, int port) {
  Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.Valid()) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton parses numeric addresses only, so "localhost" is mapped by hand and other names give
  // an invalid socket.
  if (inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr) != 1 ||
      connect(s.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return Socket();
  }
  return s;
}

void SslDeleter::operator()(SSL* ssl) const { SSL_free(ssl); }
void SslContextDeleter::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

SslContext MakeServerContext(const std::string& certificatePem, const std::string& privateKeyPem) {
  SslContext context(SSL_CTX_new(TLS_server_method()));
  if (!context) return nullptr;
  std::unique_ptr<BIO, BioDeleter> certBio(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())));
  std::unique_ptr<BIO, BioDeleter> keyBio(BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())));
  X509* cert = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr);
  const bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(context.get(), cert) == 1 &&
                  SSL_CTX_use_PrivateKey(context.get(), key) == 1;
  // The context holds its own references after the use calls, so these are released on success and
  // failure alike.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok ? std::move(context) : nullptr;
}

Connection::Connection(Socket socket, const StopSignal& stop) : socket_(std::move(socket)), stop_(stop) {}

bool Connection::AcceptTls(SSL_CTX* context) {
  ssl_.reset(SSL_new(context));
  if (!ssl_ || SSL_set_fd(ssl_.get(), socket_.Fd()) != 1) return false;
  if (SSL_accept(ssl_.get()) != 1) {
    // OpenSSL's error queue is per thread; entries left behind could be mistaken for the failure
    // of a later call.
    ERR_clear_error();
    return false;
  }
  return true;
}

std::string Connection::ReadSome() {
  char buffer[16384];
  if (ssl_) {
    // Decrypted bytes may already wait inside the SSL object while the socket is silent; polling
    // then could block although data is available.
    if (SSL_pending(ssl_.get()) == 0 && !WaitReadable(socket_.Fd(), stop_)) return "";
    const int n = SSL_read(ssl_.get(), buffer, sizeof buffer);
    if (n <= 0) {
      ERR_clear_error();
      return "";
    }
    return std::string(buffer, static_cast<size_t>(n));
  }
  if (!WaitReadable(socket_.Fd(), stop_)) return "";
  const ssize_t n = recv(socket_.Fd(), buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool Connection::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    if (ssl_) {
      const int n = SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) {
        ERR_clear_error();
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    } else {
      // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
      // end the test process. A send may be partial: if 60 of 100 bytes go out, the loop continues
      // with the other 40.
      const ssize_t n = send(socket_.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  return true;
}

void Connection::Close() {
  // The TLS close notice needs the open descriptor, so the socket is closed last, by assigning an
  // empty one.
  if (ssl_) SSL_shutdown(ssl_.get());
  ssl_.reset();
  socket_ = Socket();
}

}  // namespace bexol::testsupport
