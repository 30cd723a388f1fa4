/*
 * Turns secrets into marked text and back. Both directions get their AES key from DeriveKey, which
 * loads the key file and mixes in the machine id, but only protecting may create a missing key
 * file. The blob carries its parts in a fixed order with fixed nonce and tag sizes, so the
 * ciphertext's length follows from the total. Failures in either direction come back as an empty
 * string.
 */
#include "settings/protected_secret.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "settings/atomic_file.h"
#include "text/base64.h"
#include "text/convert.h"

namespace bexol {
namespace {

// Both the exact length of the key file and the length of the derived AES-256 key.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Part of every stored value's key: never changes, or stored values no longer decrypt.
constexpr std::string_view kKdfInfo = "bexol ProtectedPassword v1";

// These deleters let unique_ptr free the OpenSSL objects on every early return.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfFree {
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};

// Wipes key material when it goes out of scope.
struct SecretBytes {
  std::string bytes;
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

// Trailing line breaks and spaces are cut so that they do not change the salt, and with it the
// key. An unreadable file gives "".
std::string MachineId(const std::string& path) {
  std::string id = ReadWholeFile(path).value_or(std::string());
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
  return id;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  // Makes one level per slash, then the whole path: "/a/b" makes "/a" and then "/a/b". Starting at
  // 1 skips the root's own slash, and levels that already exist pass as EEXIST.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// A key that other users may read or write protects nothing: say why it is refused.
bool RefuseOpenKeyFile(const std::string& path, std::string* refusal) {
  struct stat st {};
  // False means "not refused", so a missing file passes here and LoadKeyFile can go on to create
  // it.
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return false;
  if (refusal != nullptr) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *refusal = Gbk("密码密钥文件 ") + path + Gbk(" 的权限为 ") + mode +
               Gbk("，其他用户可以读取，不用它取回密码（改为 0600 后重新登录）");
  }
  return true;
}

// Reads the key file; when `create` and it is missing, makes a new random one (0600).
bool LoadKeyFile(const std::string& path, bool create, SecretBytes& out, std::string* refusal = nullptr) {
  if (path.empty()) return false;
  // Comes before the read, so a key with group or other permission bits is not loaded.
  if (RefuseOpenKeyFile(path, refusal)) return false;
  if (auto bytes = ReadWholeFile(path)) {
    out.bytes = std::move(*bytes);
    // A file of another length fails but is not replaced: values stored under an earlier key could
    // not be decrypted with a new one.
    return out.bytes.size() == kKeySize;
  }
  if (!create) return false;
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && !MakeDirectories(path.substr(0, slash))) return false;
  SecretBytes fresh;
  fresh.bytes.assign(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.bytes.data()), kKeySize) != 1) return false;
  // Written aside and linked into place, so a concurrent first start never overwrites a key.
  std::string temp = path + ".tmpXXXXXX";
  // The temporary file lies in the key's own folder because a hard link cannot cross file systems.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // A short write counts as failure, and fsync comes before the link so that the final name does
  // not appear ahead of the key's bytes.
  const bool ok = ::fchmod(fd, 0600) == 0 &&
                  ::write(fd, fresh.bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(fd) == 0;
  ::close(fd);
  const bool linked = ok && ::link(temp.c_str(), path.c_str()) == 0;
  // EEXIST means another process linked its key first. errno has to be looked at before unlink,
  // which may change it.
  const bool someoneElseMadeIt = ok && !linked && errno == EEXIST;
  ::unlink(temp.c_str());
  if (!linked && !someoneElseMadeIt) return false;
  // Reads the key back from its final path instead of returning `fresh`, so two processes racing
  // here end up with the same key. Passing false for `create` stops the recursion after one level.
  return LoadKeyFile(path, false, out);
}

bool DeriveKey(const SecretKeyFiles& keys, bool create, SecretBytes& key, std::string* refusal = nullptr) {
  SecretBytes material;
  if (!LoadKeyFile(keys.keyFile, create, material, refusal)) return false;
  // The id goes into the derivation, so a changed machine id gives another key and older values no
  // longer decrypt.
  std::string salt = MachineId(keys.machineIdFile);
  if (salt.empty()) salt = "no machine id";  // HKDF wants a salt; the key file still binds the user
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return false;
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return false;
  char digest[] = "SHA256";
  std::string info(kKdfInfo);
  // The parameters only point at `digest`, `material`, `salt` and `info`, so these must live until
  // EVP_KDF_derive returns. A size of 0 for the digest name makes OpenSSL measure the string
  // itself.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, material.bytes.data(), material.bytes.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  key.bytes.assign(kKeySize, '\0');
  return EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.bytes.data()), kKeySize, params) == 1;
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

std::string DefaultSecretKeyFile() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
      home = h;
    } else {
      // Without an absolute HOME the account database is asked. `pw` points into `buffer`, so the
      // folder is copied while the buffer still exists.
      std::vector<char> buffer(16384);
      passwd pw{};
      passwd* result = nullptr;
      if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result) home = pw.pw_dir;
    }
    // LoadKeyFile fails on an empty path, so nothing is protected with a key in an unexpected
    // place.
    if (home.empty()) return "";
    base = home + "/.local/share";
  }
  return base + "/bexol/password.key";
}

std::string ProtectSecret(std::string_view secret, const SecretKeyFiles& keys) {
  SecretBytes key;
  if (!DeriveKey(keys, true, key)) return "";
  // A 5-byte secret takes 12 + 5 + 16 = 33 bytes; GCM adds no padding.
  std::string blob(kNonceSize + secret.size() + kTagSize, '\0');
  // Each call needs a new nonce, since GCM loses its protection when one repeats under the same
  // key. The same secret therefore gives different text each time.
  if (RAND_bytes(Bytes(blob), kNonceSize) != 1) return "";
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int finalLen = 0;
  // OpenSSL's default GCM nonce length is 12 bytes, equal to kNonceSize, so no call sets it. The
  // tag exists only after the final step and is fetched last.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key.bytes), Bytes(blob)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), Bytes(blob) + kNonceSize, &len, Bytes(secret),
                        static_cast<int>(secret.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), Bytes(blob) + kNonceSize + len, &finalLen) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, Bytes(blob) + kNonceSize + secret.size()) != 1) {
    return "";
  }
  return std::string(kProtectedSecretMarker) + EncodeBase64(blob);
}

std::string UnprotectSecret(std::string_view stored, const SecretKeyFiles& keys, std::string* refusal) {
  if (refusal != nullptr) refusal->clear();
  // Returns before any key is loaded, so a plain value stays readable without a key file.
  if (stored.substr(0, kProtectedSecretMarker.size()) != kProtectedSecretMarker) return std::string(stored);
  std::optional<std::string> blob = DecodeBase64(stored.substr(kProtectedSecretMarker.size()));
  // 28 bytes is the blob of an empty secret; anything shorter would make the unsigned `textSize`
  // below wrap around.
  if (!blob || blob->size() < kNonceSize + kTagSize) return "";
  SecretBytes key;
  // Never creates a key here, as a new one could not open an existing value.
  if (!DeriveKey(keys, false, key, refusal)) return "";
  const size_t textSize = blob->size() - kNonceSize - kTagSize;
  SecretBytes plain;
  plain.bytes.assign(textSize, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int finalLen = 0;
  // The tag must be set before the final step, which checks it. Until that succeeds the decrypted
  // bytes are unverified, so a mismatch returns "" and SecretBytes wipes them.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key.bytes), Bytes(*blob)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), Bytes(plain.bytes), &len, Bytes(*blob) + kNonceSize,
                        static_cast<int>(textSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, Bytes(*blob) + kNonceSize + textSize) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), Bytes(plain.bytes) + len, &finalLen) != 1) {
    return "";
  }
  return plain.bytes;
}

}  // namespace bexol
