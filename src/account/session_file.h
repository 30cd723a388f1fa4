#pragma once
// The stored session of a profile: the cookie text, encrypted like the password, in the
// file "session" (mode 0600) of the profile folder, replaced whole on every save.
#include <optional>
#include <string>

#include "settings/protected_secret.h"

namespace bexol {

inline constexpr const char* kSessionFileName = "session";

enum class SessionState { Missing, Unreadable, Valid };

struct StoredSession {
  SessionState state = SessionState::Missing;
  std::string cookies;  // for Valid
  std::string why;      // for Unreadable: a line for standard error
};

StoredSession LoadSession(const std::string& path, const SecretKeyFiles& keys);
// False when no key could be made or the file could not be written.
bool SaveSession(const std::string& path, const std::string& cookies, const SecretKeyFiles& keys);
// True when the file is gone afterwards.
bool DeleteSession(const std::string& path);

}  // namespace bexol
