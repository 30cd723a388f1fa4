#pragma once
// Signed-in browsers: a random session cookie (its SHA-256 is what is kept) with its CSRF
// token, ended after 12 hours without use.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace bexol::serve {

inline constexpr int64_t kSessionIdleMs = 12LL * 60 * 60 * 1000;
inline constexpr const char* kSessionCookieName = "bexol_session";

// `bytes` random bytes from OpenSSL, in hex; "" when the generator failed.
std::string RandomHex(size_t bytes);

class SessionStore {
 public:
  explicit SessionStore(std::function<int64_t()> nowMs) : nowMs_(std::move(nowMs)) {}

  struct Created {
    std::string cookieValue;
    std::string csrfToken;
  };
  std::optional<Created> Create();
  // The session's CSRF token when `cookieValue` names a live session (its idle time starts
  // over); none otherwise.
  std::optional<std::string> Touch(const std::string& cookieValue);
  void End(const std::string& cookieValue);

 private:
  struct Session {
    std::string csrfToken;
    int64_t lastUseMs = 0;
  };
  std::function<int64_t()> nowMs_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;  // by the cookie's SHA-256
};

}  // namespace bexol::serve
