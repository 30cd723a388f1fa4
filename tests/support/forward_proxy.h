#pragma once
// A tiny forward proxy on 127.0.0.1: tunnels CONNECT requests and passes absolute-form
// requests through to their loopback target. Records the first request of each
// connection as it reached the proxy.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/socket_io.h"

namespace bexol::testsupport {

class ForwardProxy {
 public:
  ForwardProxy();
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  bool Started() const { return port_ != 0; }
  int Port() const { return port_; }
  // "127.0.0.1:<port>", the form the request routines take.
  std::string Address() const;
  std::vector<std::string> Requests() const;
  void Stop();

 private:
  void AcceptLoop();
  void Serve(Socket socket);

  StopSignal stop_;
  Socket listener_;
  int port_ = 0;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace bexol::testsupport
