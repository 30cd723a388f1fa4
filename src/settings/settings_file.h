#pragma once
// The user's settings file "bexol.ini" in the settings directory (the executable's
// directory unless tests point it elsewhere). Sections "user" and "分类" (GBK).
#include <string>
#include <string_view>

#include "settings/protected_secret.h"

namespace bexol {

inline constexpr std::string_view kSettingsFileName = "bexol.ini";

class SettingsFile {
 public:
  SettingsFile(std::string directory, SecretKeyFiles keys);

  // The directory, "/" and "bexol.ini".
  const std::string& Path() const { return path_; }
  // The key files the password (and the stored session beside it) are protected with.
  const SecretKeyFiles& Keys() const { return keys_; }

  std::string ReadSetting(std::string_view section, std::string_view key) const;
  // A failed write is not reported to the user; the result is for callers that care.
  // A new file is made 0600: it holds the account and the protected password.
  bool WriteSetting(std::string_view section, std::string_view key, std::string_view value) const;

  // [user] pwd: a protected value decrypted ("" when it cannot be), a plain value unchanged.
  // `refusal` receives a log line's text when the key file is refused ("" otherwise).
  std::string ReadPassword(std::string* refusal = nullptr) const;
  // Stores the protected form; stores nothing when no key is available.
  bool WritePassword(std::string_view password) const;

 private:
  std::string path_;
  SecretKeyFiles keys_;
};

}  // namespace bexol
