#pragma once
// A first-in first-out queue with a blocking take, closed once: closing wakes every taker
// and discards what is still queued.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace bexol {

template <typename T>
class BlockingFifo {
 public:
  // False once the queue is closed.
  bool Post(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  // Waits without limit for the next item; nullopt once the queue is closed.
  std::optional<T> Take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (closed_) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  void Close() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(items_);
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace bexol
