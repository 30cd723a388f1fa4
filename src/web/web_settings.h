#pragma once
// What the request routines take from the installation's site settings and the front end.
#include <atomic>
#include <functional>
#include <string>

namespace bexol {

// The bound that stands in for the platform's own time-outs: connecting, and a read
// without progress, give up after this long.
inline constexpr long kPlatformTimeoutMs = 60000;

// Carries out one exchange (`transfer`) and returns once it has ended. A front end may run
// it on another thread and keep its window alive meanwhile; empty runs it on the caller's.
using TransferRunner = std::function<void(const std::function<void()>& transfer)>;

struct WebSettings {
  // A PEM file of extra CA certificates trusted besides the system's; "" for none.
  std::string extraCaFile;
  // Where a caller leaves the time-outs to the platform (InetClient always, HttpClient
  // with -1); tests shorten it.
  long platformTimeoutMs = kPlatformTimeoutMs;
  // The program's stop request: once raised, a request in flight is abandoned within a
  // few tens of milliseconds and no new one goes out. nullptr: never stopped.
  const std::atomic<bool>* stop = nullptr;
  TransferRunner runner;
};

}  // namespace bexol
