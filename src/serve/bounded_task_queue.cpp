/*
 * Runs queued jobs on a fixed set of threads; mutex_ guards jobs_ and shutdown_, jobReady_ wakes
 * the workers and roomReady_ wakes a waiting enqueue.
 */
#include "serve/bounded_task_queue.h"

namespace bexol::serve {

BoundedTaskQueue::BoundedTaskQueue(size_t threads, size_t maxPending) : maxPending_(maxPending) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

BoundedTaskQueue::~BoundedTaskQueue() { shutdown(); }

void BoundedTaskQueue::enqueue(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  roomReady_.wait(lock, [this] { return jobs_.size() < maxPending_ || shutdown_; });
  jobs_.push_back(std::move(fn));
  jobReady_.notify_one();
}

void BoundedTaskQueue::shutdown() {
  {
    // The flag changes under the mutex, so a thread between its check and its sleep cannot miss
    // the wake-up.
    std::lock_guard lock(mutex_);
    shutdown_ = true;
  }
  jobReady_.notify_all();
  roomReady_.notify_all();
  for (std::thread& thread : threads_) {
    // Joined threads are no longer joinable, so the destructor can call this again after an
    // explicit shutdown.
    if (thread.joinable()) thread.join();
  }
}

void BoundedTaskQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
      // Jobs already accepted still run, so their sockets are closed.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Room appears when a job is taken, not when it ends.
    roomReady_.notify_one();
    job();
  }
}

}  // namespace bexol::serve
