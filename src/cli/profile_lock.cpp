/*
 * Holds a lock through an open descriptor on a file that stays behind; its existence alone locks
 * nothing.
 */
#include "cli/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bexol::cli {

ProfileLock::~ProfileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProfileLock::Acquire(const std::string& folder, std::string* error) {
  const std::string path = folder + "/lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? "the profile " + folder + " is in use by another bexol-cli"
                                  : path + ": " + std::strerror(errno);
    ::close(fd_);
    // Without this the destructor would close the number again, when it may already belong to
    // another file.
    fd_ = -1;
    return false;
  }
  return true;
}

}  // namespace bexol::cli
