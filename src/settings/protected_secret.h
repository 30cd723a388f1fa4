#pragma once
// The stored form of a secret (the password in bexol.ini, the console runner's session):
// a marker, then the Base64 of an AES-256-GCM blob
// (nonce, ciphertext, tag). The key is derived with HKDF-SHA256 from a random 32-byte key
// file of the user (mode 0600) and the machine id, so another user or machine cannot
// turn the value back.
#include <string>
#include <string_view>

namespace bexol {

inline constexpr std::string_view kProtectedSecretMarker = "bexol-protected:";

struct SecretKeyFiles {
  std::string keyFile;                         // created on the first protect
  std::string machineIdFile = "/etc/machine-id";
};

// $XDG_DATA_HOME/bexol/password.key (the name it has always had), else ~/.local/share/bexol/password.key.
std::string DefaultSecretKeyFile();

// The stored value, or "" when no key could be made or the key file is refused (a
// secret is never stored in clear).
std::string ProtectSecret(std::string_view secret, const SecretKeyFiles& keys);
// A marked value decrypted ("" when that fails); an unmarked value unchanged. A key file
// that other users may read or write is refused, as ssh refuses such a private key; then
// `refusal` receives a text for the log that says why ("" in every other case).
std::string UnprotectSecret(std::string_view stored, const SecretKeyFiles& keys, std::string* refusal = nullptr);

}  // namespace bexol
