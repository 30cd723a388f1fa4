#pragma once
// One run per profile at a time: an exclusive flock on the file "lock" in the profile
// folder, held for the life of the object and dropped by the kernel when the process ends.
#include <string>

namespace bexol::cli {

class ProfileLock {
 public:
  ProfileLock() = default;
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  ~ProfileLock();

  // False with `error` set when the file cannot be opened or another process holds it.
  bool Acquire(const std::string& folder, std::string* error);

 private:
  int fd_ = -1;
};

}  // namespace bexol::cli
