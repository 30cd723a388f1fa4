#pragma once
// Guesses at the sign-in: five failed sign-ins from one address ban it for 15 minutes.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace bexol::serve {

inline constexpr int kSignInFailuresBeforeBan = 5;
inline constexpr int64_t kSignInBanMs = 15 * 60 * 1000;

class SignInGuard {
 public:
  explicit SignInGuard(std::function<int64_t()> nowMs) : nowMs_(std::move(nowMs)) {}

  bool Banned(const std::string& address);
  void Failed(const std::string& address);
  void Succeeded(const std::string& address);

 private:
  struct Record {
    int failures = 0;
    int64_t lastFailureMs = 0;
    int64_t bannedUntilMs = 0;
  };
  void Prune(int64_t nowMs);

  std::function<int64_t()> nowMs_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};

}  // namespace bexol::serve
