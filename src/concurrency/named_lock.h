#pragma once
// A re-entrant lock owned by the thread that entered it. Copies share the lock itself.
// Locks shared between processes by name do not exist here: Create with a name and Open
// fail, so only the unnamed lock the program uses is ever made.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace bexol {

class OwnedMutex;

class NamedLock {
 public:
  using Handle = std::shared_ptr<OwnedMutex>;

  NamedLock() = default;
  NamedLock(const NamedLock& other);
  NamedLock& operator=(const NamedLock& other);
  ~NamedLock() = default;

  // True when a lock is already held by this object (kept as it is), or when a new one was
  // made; an initial owner is the calling thread. A non-empty name fails (see above).
  bool Create(bool initialOwner = false, std::string_view name = {});
  bool Open(bool inherit, std::string_view name);
  // Lets go of the lock (true also when there was none); other copies keep theirs.
  bool Close();
  bool IsValid() const;
  Handle GetHandle() const;
  void SetHandle(Handle handle);

  // Waits for ownership (no limit without a time-out; a negative time-out is no limit too).
  // False on a time-out, without a lock, and when its last owner thread ended while owning
  // it: the caller owns it all the same then.
  bool Enter(std::optional<int64_t> timeoutMs = std::nullopt);
  // False without a lock or for a thread that does not own it.
  bool Leave();

 private:
  mutable std::mutex field_;  // guards `handle_`, not the lock
  Handle handle_;
};

// Holds a lock for one scope: Enter without a time-out, Leave when the scope ends.
class NamedLockHold {
 public:
  explicit NamedLockHold(NamedLock& lock) : lock_(lock) { lock_.Enter(); }
  ~NamedLockHold() { lock_.Leave(); }
  NamedLockHold(const NamedLockHold&) = delete;
  NamedLockHold& operator=(const NamedLockHold&) = delete;

 private:
  NamedLock& lock_;
};

}  // namespace bexol
