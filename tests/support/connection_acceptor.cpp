/*
 * Accepts connections on one thread and starts a worker thread for each. Stop raises the signal,
 * joins the accepting thread and only then the workers; a repeated call returns at once. The mutex
 * guards the stopping flag, the count and additions to the worker list.
 */
#include "support/connection_acceptor.h"

namespace bexol::testsupport {

ConnectionAcceptor::~ConnectionAcceptor() { Stop(); }

bool ConnectionAcceptor::Start(ServeFunction serve) {
  serve_ = std::move(serve);
  listener_ = ListenLoopback(port_);
  if (port_ == 0) return false;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

size_t ConnectionAcceptor::Accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

void ConnectionAcceptor::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stop_.Raise();
  // Joined with the mutex released, because AcceptLoop may still need it before returning; holding
  // it here could deadlock.
  if (acceptor_.joinable()) acceptor_.join();
  // The acceptor has ended, so the list of workers no longer grows.
  for (std::thread& worker : workers_) worker.join();
}

void ConnectionAcceptor::AcceptLoop() {
  for (;;) {
    Socket socket = AcceptOrStop(listener_, stop_);
    if (!socket.Valid()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    ++accepted_;
    workers_.emplace_back([this, s = std::move(socket)]() mutable { serve_(std::move(s)); });
  }
}

}  // namespace bexol::testsupport
