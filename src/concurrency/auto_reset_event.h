#pragma once
// An event that lets one waiter through per Set and then resets itself; a Set with no
// waiter is kept until the next wait.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace bexol {

class AutoResetEvent {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_one();
  }

  // True when the event was set (and is now reset); false when the time-out passed first.
  bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    std::unique_lock lock(mutex_);
    if (timeout) {
      if (!changed_.wait_for(lock, *timeout, [this] { return set_; })) return false;
    } else {
      changed_.wait(lock, [this] { return set_; });
    }
    set_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace bexol
