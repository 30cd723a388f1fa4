/*
 * Binds one settings path to its key files; each call reads or rewrites the file afresh, and the
 * password passes through ProtectSecret and UnprotectSecret on its way in and out.
 */
#include "settings/settings_file.h"

#include "settings/profile_file.h"

namespace bexol {

SettingsFile::SettingsFile(std::string directory, SecretKeyFiles keys)
    : path_(std::move(directory) + "/" + std::string(kSettingsFileName)), keys_(std::move(keys)) {}

std::string SettingsFile::ReadSetting(std::string_view section, std::string_view key) const {
  return ReadProfileString(path_, section, key);
}

bool SettingsFile::WriteSetting(std::string_view section, std::string_view key, std::string_view value) const {
  return WriteProfileString(path_, section, key, value, 0600);
}

std::string SettingsFile::ReadPassword(std::string* refusal) const {
  return UnprotectSecret(ReadSetting("user", "pwd"), keys_, refusal);
}

bool SettingsFile::WritePassword(std::string_view password) const {
  const std::string stored = ProtectSecret(password, keys_);
  // The marker makes a successful result non-empty, so "" means failure and the stored password
  // stays untouched.
  return !stored.empty() && WriteSetting("user", "pwd", stored);
}

}  // namespace bexol
