#pragma once
// The stored form of the password: a marker, then the Base64 of an AES-256-GCM blob
// (nonce, ciphertext, tag). The key is derived with HKDF-SHA256 from a random 32-byte key
// file of the user (mode 0600) and the machine id, so another user or machine cannot
// turn the value back.
#include <string>
#include <string_view>

namespace bexol {

inline constexpr std::string_view kProtectedPasswordMarker = "bexol-protected:";

struct PasswordKeyFiles {
  std::string keyFile;                         // created on the first protect
  std::string machineIdFile = "/etc/machine-id";
};

// $XDG_DATA_HOME/bexol/password.key, else ~/.local/share/bexol/password.key.
std::string DefaultPasswordKeyFile();

// The stored value, or "" when no key could be made (the password is never stored in clear).
std::string ProtectPassword(std::string_view password, const PasswordKeyFiles& keys);
// A marked value decrypted ("" when that fails); an unmarked value unchanged.
std::string UnprotectPassword(std::string_view stored, const PasswordKeyFiles& keys);

}  // namespace bexol
