#pragma once
// What the request routines take from the installation's site settings.
#include <string>

namespace bexol {

// The bound that stands in for the platform's own time-outs: connecting, and a read
// without progress, give up after this long.
inline constexpr long kPlatformTimeoutMs = 60000;

struct WebSettings {
  // A PEM file of extra CA certificates trusted besides the system's; "" for none.
  std::string extraCaFile;
  // Where a caller leaves the time-outs to the platform (InetClient always, HttpClient
  // with -1); tests shorten it.
  long platformTimeoutMs = kPlatformTimeoutMs;
};

}  // namespace bexol
