/*
 * Keeps the signed-in sessions in one map under a mutex, found by the SHA-256 of their cookie.
 * Create hands out the cookie, whose plain value is not kept; Touch turns it back into its CSRF
 * token and renews the session, and End removes it. Expired entries go when Create sweeps or Touch
 * meets them, so no timer is needed.
 */
#include "serve/web_session.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace bexol::serve {
namespace {

// More live sessions than this and the least recently used one ends.
constexpr size_t kMaxSessions = 256;

std::string HexOf(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string Digest(const std::string& value) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(value.data(), value.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return HexOf(digest, size);
}

}  // namespace

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return {};
  return HexOf(random.data(), random.size());
}

std::optional<SessionStore::Created> SessionStore::Create() {
  // 32 bytes give 64 hex digits each. If either draw fails, nothing is stored.
  Created created{RandomHex(32), RandomHex(32)};
  if (created.cookieValue.empty() || created.csrfToken.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const int64_t now = nowMs_();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    it = now - it->second.lastUseMs > kSessionIdleMs ? sessions_.erase(it) : std::next(it);
  }
  // The sweep ran first, so a live session is dropped only when 256 remain after it.
  if (sessions_.size() >= kMaxSessions) {
    auto oldest = sessions_.begin();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->second.lastUseMs < oldest->second.lastUseMs) oldest = it;
    }
    sessions_.erase(oldest);
  }
  sessions_[Digest(created.cookieValue)] = Session{created.csrfToken, now};
  return created;
}

std::optional<std::string> SessionStore::Touch(const std::string& cookieValue) {
  if (cookieValue.empty()) return std::nullopt;
  const std::string key = Digest(cookieValue);
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(key);
  if (found == sessions_.end()) return std::nullopt;
  const int64_t now = nowMs_();
  // Exactly 12 hours without use still counts as live; one millisecond more ends the session.
  if (now - found->second.lastUseMs > kSessionIdleMs) {
    sessions_.erase(found);
    return std::nullopt;
  }
  found->second.lastUseMs = now;
  return found->second.csrfToken;
}

void SessionStore::End(const std::string& cookieValue) {
  const std::string key = Digest(cookieValue);
  std::lock_guard lock(mutex_);
  // An unknown cookie erases nothing.
  sessions_.erase(key);
}

}  // namespace bexol::serve
