/*
 * Decides reproducibly which answers fail and can break a live TCP connection. FailurePlan turns
 * the seed, the site and a per-site running number into a fate, so concurrent traffic on one site
 * does not shift the fates of another. The server hooks call Next once for a request and act on
 * the result, calling ResetConnection where the client should see a reset.
 */
#include "demo-shop/failures.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace bexol::demoshop {
namespace {

// Spreads neighbouring inputs such as 1, 2, 3 over the whole 64-bit range. The unsigned products
// wrap by definition, so the result is the same on all platforms.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

struct DirCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

// Ports are converted to host order for comparison. Other address families give -1, which matches
// no real port.
int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

}  // namespace

const char* FailureName(Failure failure) {
  switch (failure) {
    case Failure::None: return "none";
    case Failure::Reset: return "reset";
    case Failure::Stall: return "stall";
    case Failure::Truncated: return "truncated";
    case Failure::ServerError: return "500";
    case Failure::Forbidden: return "403";
    case Failure::HomePage: return "home-page";
    case Failure::HugeHeader: return "huge-header";
  }
  return "none";
}

Failure FailurePlan::FateOf(Site site, std::uint64_t n) const {
  if (rate_ <= 0) return Failure::None;
  const std::uint64_t h = Mix(seed_ ^ Mix(static_cast<std::uint64_t>(site) * 0x1000003ULL + Mix(n)));
  // The top 53 bits scaled by 2^-53 give a draw from 0 up to but excluding 1, so a rate of 1 fails
  // every answer.
  const double draw = static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
  if (draw >= rate_) return Failure::None;
  // The remainder 0 to 6 plus 1 skips None: 0 gives Reset and 6 gives HugeHeader. kFailureKinds
  // must grow with the enum.
  return static_cast<Failure>(1 + Mix(h) % kFailureKinds);
}

Failure FailurePlan::Next(Site site) {
  // The atomic increment gives simultaneous requests different numbers, starting at 0.
  const std::uint64_t n = counters_[static_cast<std::size_t>(site)].fetch_add(1);
  return FateOf(site, n);
}

// Looks through the process's own descriptors for the socket with these ports, since the request
// carries no descriptor. Returns false when none matches.
bool ResetConnection(int localPort, int remotePort) {
  std::unique_ptr<DIR, DirCloser> folder(opendir("/proc/self/fd"));
  if (!folder) return false;
  while (const dirent* entry = readdir(folder.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    struct stat info {};
    if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    // A listening socket has no peer, so it fails here and is passed over.
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
      continue;
    }
    // Both ports must match in this direction. A client in the same process has them swapped, so
    // its end is left alone.
    if (PortOf(local) != localPort || PortOf(peer) != remotePort) continue;
    // Connecting to AF_UNSPEC disconnects a TCP socket with a reset; the server still owns
    // the descriptor and closes it as usual.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(static_cast<int>(fd), &unspecified, sizeof unspecified);
    return true;
  }
  return false;
}

}  // namespace bexol::demoshop
