/*
 * Builds a re-entrant lock from a short-held mutex, a condition variable and an owner mark, so
 * ownership is a recorded state and not a mutex kept locked. Enter and Leave compare the calling
 * thread's thread-local mark with the owner, and that mark also lists the locks its thread owns.
 * When a thread ends, its mark frees those locks and flags them abandoned, which the next Enter
 * reports.
 */
#include "concurrency/named_lock.h"

#include <chrono>
#include <condition_variable>
#include <utility>
#include <vector>

namespace bexol {

// A re-entrant timed mutex that knows its owner thread and whether that thread ended
// while owning it.
class OwnedMutex {
 public:
  // Guards the fields below and is held only while they are read or changed, not for as long as
  // the lock is owned.
  std::mutex mutex;
  std::condition_variable freed;
  const void* owner = nullptr;  // the owner thread's mark
  uint32_t depth = 0;
  bool abandoned = false;
};

namespace {

// One per thread: the locks it owns, handed on as abandoned when the thread ends.
class ThreadMark {
 public:
  ThreadMark() = default;
  ThreadMark(const ThreadMark&) = delete;
  ThreadMark& operator=(const ThreadMark&) = delete;

  // Clearing the owner also matters because a later thread's mark could get this same address and
  // pass for the owner.
  ~ThreadMark() {
    for (const auto& weak : owned_) {
      const std::shared_ptr<OwnedMutex> lock = weak.lock();
      if (!lock) continue;
      {
        std::lock_guard guard(lock->mutex);
        if (lock->owner != this) continue;
        lock->owner = nullptr;
        lock->depth = 0;
        lock->abandoned = true;
      }
      lock->freed.notify_one();
    }
  }

  void Add(const std::shared_ptr<OwnedMutex>& lock) { owned_.push_back(lock); }

  void Remove(const OwnedMutex* lock) {
    std::erase_if(owned_, [lock](const std::weak_ptr<OwnedMutex>& weak) {
      const auto held = weak.lock();
      return !held || held.get() == lock;
    });
  }

 private:
  // Weak, so a mark does not keep a closed lock alive; only the mark's own thread touches the
  // list.
  std::vector<std::weak_ptr<OwnedMutex>> owned_;
};

ThreadMark& CurrentThread() {
  thread_local ThreadMark mark;
  return mark;
}

}  // namespace

NamedLock::NamedLock(const NamedLock& other) : handle_(other.GetHandle()) {}

NamedLock& NamedLock::operator=(const NamedLock& other) {
  // The other object's field_ is released before this one's is taken, so two crossing assignments
  // cannot deadlock.
  if (this != &other) SetHandle(other.GetHandle());
  return *this;
}

bool NamedLock::Create(bool initialOwner, std::string_view name) {
  std::lock_guard guard(field_);
  if (handle_) return true;
  if (!name.empty()) return false;
  auto lock = std::make_shared<OwnedMutex>();
  // No other thread can see the new lock yet, so its fields are set without its mutex.
  if (initialOwner) {
    ThreadMark& me = CurrentThread();
    lock->owner = &me;
    lock->depth = 1;
    me.Add(lock);
  }
  handle_ = std::move(lock);
  return true;
}

bool NamedLock::Open(bool /*inherit*/, std::string_view /*name*/) {
  std::lock_guard guard(field_);
  return handle_ != nullptr;
}

bool NamedLock::Close() {
  std::lock_guard guard(field_);
  handle_.reset();
  return true;
}

bool NamedLock::IsValid() const { return GetHandle() != nullptr; }

NamedLock::Handle NamedLock::GetHandle() const {
  std::lock_guard guard(field_);
  return handle_;
}

void NamedLock::SetHandle(Handle handle) {
  std::lock_guard guard(field_);
  handle_ = std::move(handle);
}

bool NamedLock::Enter(std::optional<int64_t> timeoutMs) {
  // This copy keeps the lock alive during the wait, even if another thread calls Close meanwhile.
  const Handle lock = GetHandle();
  if (!lock) return false;
  ThreadMark& me = CurrentThread();
  std::unique_lock guard(lock->mutex);
  if (lock->owner == &me) {
    ++lock->depth;
    return true;
  }
  const auto isFree = [&lock] { return lock->owner == nullptr; };
  if (timeoutMs && *timeoutMs >= 0) {
    if (!lock->freed.wait_for(guard, std::chrono::milliseconds(*timeoutMs), isFree)) return false;
  } else {
    lock->freed.wait(guard, isFree);
  }
  lock->owner = &me;
  lock->depth = 1;
  // Clears the flag, so only the first owner after an abandonment gets false.
  const bool wasAbandoned = std::exchange(lock->abandoned, false);
  guard.unlock();
  me.Add(lock);
  return !wasAbandoned;
}

bool NamedLock::Leave() {
  const Handle lock = GetHandle();
  if (!lock) return false;
  ThreadMark& me = CurrentThread();
  {
    std::lock_guard guard(lock->mutex);
    if (lock->owner != &me) return false;
    // After two Enters the first Leave takes depth from 2 to 1 and keeps ownership; the second
    // frees the lock.
    if (--lock->depth > 0) return true;
    lock->owner = nullptr;
  }
  lock->freed.notify_one();
  me.Remove(lock.get());
  return true;
}

}  // namespace bexol
