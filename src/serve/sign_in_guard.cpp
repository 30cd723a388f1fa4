#include "serve/sign_in_guard.h"

namespace bexol::serve {
namespace {
// So many addresses are remembered at most; expired ones go first.
constexpr size_t kMaxAddresses = 4096;
}  // namespace

bool SignInGuard::Banned(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto found = records_.find(address);
  return found != records_.end() && found->second.bannedUntilMs > nowMs_();
}

void SignInGuard::Failed(const std::string& address) {
  std::lock_guard lock(mutex_);
  const int64_t now = nowMs_();
  if (records_.size() >= kMaxAddresses) Prune(now);
  Record& record = records_[address];
  // Failures older than a ban's length are forgiven.
  if (now - record.lastFailureMs > kSignInBanMs) record.failures = 0;
  record.lastFailureMs = now;
  if (++record.failures >= kSignInFailuresBeforeBan) {
    record.bannedUntilMs = now + kSignInBanMs;
    record.failures = 0;
  }
}

void SignInGuard::Succeeded(const std::string& address) {
  std::lock_guard lock(mutex_);
  records_.erase(address);
}

void SignInGuard::Prune(int64_t nowMs) {
  for (auto it = records_.begin(); it != records_.end();) {
    const bool expired = it->second.bannedUntilMs <= nowMs && nowMs - it->second.lastFailureMs > kSignInBanMs;
    it = expired ? records_.erase(it) : std::next(it);
  }
  // Still full: the oldest failures go, so a flood of addresses cannot grow the map.
  while (records_.size() >= kMaxAddresses) records_.erase(records_.begin());
}

}  // namespace bexol::serve
