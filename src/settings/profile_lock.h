#pragma once
// One program per settings folder at a time: an exclusive flock on the folder itself, held
// for the life of the object and dropped by the kernel when the process ends. Locking the
// folder leaves no file behind in a folder the user named (--config-dir).
// Every run that sends applications or writes settings holds it, the window as much as the
// console runner; a run that only reads takes none, so it may run beside them.
#include <string>

namespace bexol {

class ProfileLock {
 public:
  ProfileLock() = default;
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  ~ProfileLock();

  // False with `error` set when the folder cannot be opened or another process holds it
  // (then `busy` is set too, when given).
  bool Acquire(const std::string& folder, std::string* error, bool* busy = nullptr);
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace bexol
