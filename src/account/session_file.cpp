#include "account/session_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "settings/atomic_file.h"

namespace bexol {

StoredSession LoadSession(const std::string& path, const SecretKeyFiles& keys) {
  StoredSession session;
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return session;
  session.state = SessionState::Unreadable;
  std::string stored = *bytes;
  while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
  // Only the encrypted form counts: a plain text in the file was not written by a login.
  if (!stored.starts_with(kProtectedSecretMarker)) {
    session.why = "the stored session is not in the encrypted form";
    return session;
  }
  std::string refusal;
  std::string cookies = UnprotectSecret(stored, keys, &refusal);
  if (cookies.empty()) {
    session.why = refusal.empty() ? "the stored session cannot be decrypted (changed, or from another user or machine)"
                                  : refusal;
    return session;
  }
  session.state = SessionState::Valid;
  session.cookies = std::move(cookies);
  return session;
}

bool SaveSession(const std::string& path, const std::string& cookies, const SecretKeyFiles& keys) {
  const std::string stored = ProtectSecret(cookies, keys);
  if (stored.empty()) return false;
  if (!ReplaceFileAtomically(path, stored + "\n", 0600)) return false;
  // A replaced file keeps its old bits: the session is for the user alone whatever they were.
  return ::chmod(path.c_str(), 0600) == 0;
}

bool DeleteSession(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace bexol
