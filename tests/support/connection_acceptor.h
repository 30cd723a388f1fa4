#pragma once
// Listens on a free port of 127.0.0.1 and serves each connection on a thread of its own.
// Stop raises the stop signal (which ends every read that watches it) and joins all threads.
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/socket_io.h"

namespace bexol::testsupport {

class ConnectionAcceptor {
 public:
  using ServeFunction = std::function<void(Socket)>;

  ConnectionAcceptor() = default;
  ~ConnectionAcceptor();
  ConnectionAcceptor(const ConnectionAcceptor&) = delete;
  ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

  // Starts listening and accepting; false when no port could be had.
  bool Start(ServeFunction serve);
  int Port() const { return port_; }
  const StopSignal& Signal() const { return stop_; }
  // Connections accepted and handed to the serve function so far.
  size_t Accepted() const;
  void Stop();

 private:
  void AcceptLoop();

  ServeFunction serve_;
  StopSignal stop_;
  Socket listener_;
  int port_ = 0;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  size_t accepted_ = 0;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace bexol::testsupport
