/*
 * Claims a settings folder through a non-blocking flock on a descriptor of the folder; the open
 * descriptor is both the lock and the sign that it is held.
 */
#include "settings/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bexol {

ProfileLock::~ProfileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProfileLock::Acquire(const std::string& folder, std::string* error, bool* busy) {
  if (busy) *busy = false;
  // A repeated call keeps the first lock and does not look at `folder`.
  if (fd_ >= 0) return true;
  const std::string& path = folder;
  // Close-on-exec: a notify command must not keep the folder locked after the run ends.
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may change it.
    const bool taken = errno == EWOULDBLOCK;
    *error = taken ? "the settings folder " + folder + " is in use by another bexol (a window or bexol-cli)"
                   : path + ": " + std::strerror(errno);
    if (busy) *busy = taken;
    ::close(fd_);
    // Keeps Held false and the destructor from closing the number again.
    fd_ = -1;
    return false;
  }
  return true;
}

}  // namespace bexol
