#pragma once
// The server's threads with a bound on the connections waiting for one: when the queue is
// full, accepting waits (the kernel's backlog holds further connections), so a flood of
// connections cannot grow memory without end.
#include <condition_variable>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <vector>

namespace bexol::serve {

class BoundedTaskQueue final : public httplib::TaskQueue {
 public:
  BoundedTaskQueue(size_t threads, size_t maxPending);
  ~BoundedTaskQueue() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  void Work();

  size_t maxPending_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable roomReady_;
  std::deque<std::function<void()>> jobs_;
  bool shutdown_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace bexol::serve
