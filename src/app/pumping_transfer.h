#pragma once
// The requests that the GUI thread makes itself (start-up, login, the check and the
// applications of the buttons) run on a thread of their own while the GUI thread keeps
// handling events, so a close or a stop signal is seen while a site is silent.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bexol {

// One long-lived thread that carries out the GUI thread's exchanges in turn, so their
// connections and TLS sessions are kept between requests as on any other thread.
class TransferThread {
 public:
  TransferThread();
  ~TransferThread();
  TransferThread(const TransferThread&) = delete;
  TransferThread& operator=(const TransferThread&) = delete;

  void Post(std::function<void()> job);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

// On the GUI thread: runs `transfer` on `thread` and handles events other than user input
// until it has ended (input waits for later, so no handler starts inside a request; a
// handler that a timer starts meanwhile queues its own exchange behind this one). On any
// other thread: runs it there.
void RunTransferPumping(TransferThread& thread, const std::function<void()>& transfer);

}  // namespace bexol
