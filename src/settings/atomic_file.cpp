#include "settings/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace bexol {
namespace {

struct FdCloser {
  int fd = -1;
  explicit FdCloser(int f) : fd(f) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when a link in `folder` may have been put there by someone else: the folder is
// sticky and writable by all, and not the user's (the kernel's own rule for such folders
// protects only links, not the files they lead to).
bool IsSharedStickyFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  return (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0 && st.st_uid != ::geteuid();
}

// The file a path names, through any symbolic links (a dangling link names its target);
// a loop of links gives up and leaves the last path. With `guarded`, a link in a shared
// sticky folder is not followed: nullopt, `refusedLink` set to it.
std::optional<std::string> FollowLinks(std::string path, bool guarded, std::string* refusedLink = nullptr) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (guarded && IsSharedStickyFolder(FolderOf(path))) {
      if (refusedLink) *refusedLink = path;
      return std::nullopt;
    }
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    if (target.front() != '/') {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
  return path;
}

// The temporary file, its bits, its contents, then the rename over `path`.
bool ReplaceResolved(const std::string& path, std::string_view bytes, unsigned newFileMode) {
  mode_t mode = static_cast<mode_t>(newFileMode);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string tempPath = path + ".tmpXXXXXX";
  FdCloser fd(::mkostemp(tempPath.data(), O_CLOEXEC));
  if (fd.fd < 0) return false;
  const bool written = WriteAll(fd.fd, bytes) && ::fchmod(fd.fd, mode) == 0 && ::fsync(fd.fd) == 0;
  const bool closed = ::close(fd.Release()) == 0;
  if (!written || !closed || ::rename(tempPath.c_str(), path.c_str()) != 0) {
    const int why = errno;
    ::unlink(tempPath.c_str());
    errno = why;
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  FdCloser fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return std::nullopt;
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ReplaceFileAtomically(const std::string& linkOrPath, std::string_view bytes, unsigned newFileMode) {
  // A link stays a link: its target is what gets replaced.
  return ReplaceResolved(*FollowLinks(linkOrPath, false), bytes, newFileMode);
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, unsigned newFileMode, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string refusedLink;
  const std::optional<std::string> resolved = FollowLinks(path, true, &refusedLink);
  if (!resolved) {
    return fail(refusedLink + " is a link in a folder that others may write to; not followed (give the file itself)");
  }
  struct stat st {};
  if (::stat(resolved->c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    if (ReplaceResolved(*resolved, bytes, newFileMode)) return true;
    return fail("cannot write " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return fail("cannot write " + path + ": it is a folder");
  // A pipe, a terminal or a device: written as a shell's redirection writes it. No link
  // followed here: the path was checked above and must not have turned into one since.
  FdCloser fd(::open(resolved->c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
  if (::fstat(fd.fd, &st) != 0 || S_ISREG(st.st_mode)) return fail("cannot write " + path + ": it changed meanwhile");
  if (!WriteAll(fd.fd, bytes)) return fail("cannot write " + path + ": " + std::strerror(errno));
  if (::close(fd.Release()) != 0) return fail("cannot write " + path + ": " + std::strerror(errno));
  return true;
}

}  // namespace bexol
