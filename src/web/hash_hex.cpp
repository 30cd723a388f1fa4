/*
 * Computes a message digest with OpenSSL's EVP functions and writes it as hexadecimal text.
 * DigestOf picks the algorithm, and every failure ends in an empty string.
 */
#include "web/hash_hex.h"

#include <openssl/evp.h>

#include <memory>

namespace bexol {
namespace {

const EVP_MD* DigestOf(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::Md5:
      return EVP_md5();
    case HashAlgorithm::Sha1:
      return EVP_sha1();
    case HashAlgorithm::Sha256:
      return EVP_sha256();
  }
  return nullptr;
}

struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::string HashHex(std::string_view bytes, HashAlgorithm algorithm, size_t digestLength) {
  const EVP_MD* md = DigestOf(algorithm);
  // The room is checked before any hashing: MD5 has 16 bytes, so a length of 15 fails and 16
  // passes.
  if (md == nullptr || digestLength < static_cast<size_t>(EVP_MD_get_size(md))) {
    return "";
  }
  // The owning pointer frees the context on every return path, including a failed step.
  const std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
    return "";
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The byte 0xAF gives "A" from its high half and "F" from its low half.
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace bexol
