#pragma once
// A tiny forward proxy on 127.0.0.1: tunnels CONNECT requests and passes absolute-form
// requests through to their loopback target, several on one kept-alive connection.
// Records each CONNECT and each forwarded request as it reached the proxy.
#include <mutex>
#include <string>
#include <vector>

#include "support/connection_acceptor.h"
#include "support/socket_io.h"

namespace bexol::testsupport {

class ForwardProxy {
 public:
  ForwardProxy();
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  bool Started() const { return acceptor_.Port() != 0; }
  int Port() const { return acceptor_.Port(); }
  // "127.0.0.1:<port>", the form the request routines take.
  std::string Address() const;
  std::vector<std::string> Requests() const;
  void Stop();

 private:
  void Serve(Socket socket);
  void Record(const std::string& request);

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  ConnectionAcceptor acceptor_;
};

}  // namespace bexol::testsupport
