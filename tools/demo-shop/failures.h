#pragma once
// Reproducible failure injection: which answers fail, and how.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace bexol::demoshop {

enum class Failure { None, Reset, Stall, Truncated, ServerError, Forbidden, HomePage, HugeHeader };
inline constexpr int kFailureKinds = 7;

const char* FailureName(Failure failure);

enum class Site { Trial, Price, Login, Captcha, Coupon, Data };
inline constexpr int kSites = 6;

class FailurePlan {
 public:
  FailurePlan(double rate, std::uint64_t seed) : rate_(rate), seed_(seed) {}
  // The fate of the next answer of a site: the n-th answer of each site fails the same way
  // under the same seed, whatever the other sites do.
  Failure Next(Site site);
  // The fate of the n-th answer (from 0) of a site, without counting.
  Failure FateOf(Site site, std::uint64_t n) const;

 private:
  double rate_;
  std::uint64_t seed_;
  std::array<std::atomic<std::uint64_t>, kSites> counters_{};
};

// Drops the TCP connection between the two local ports with a reset (the answer never arrives).
bool ResetConnection(int localPort, int remotePort);

}  // namespace bexol::demoshop
