/*
 * Turns a password into a self-describing text and checks a password against such a text.
 * HashPassword draws a fresh salt for each call and lets Scrypt derive the hash. VerifyPassword
 * takes the costs and the salt out of the stored text and derives again with those, so stored
 * texts keep verifying when the default costs change.
 */
#include "serve/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>


namespace bexol::serve {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

bool Scrypt(std::string_view password, const std::vector<unsigned char>& salt, const ScryptCost& cost,
            std::vector<unsigned char>* out) {
  // The costs may come from a stored text, so they are bounded before the shift and the product
  // below; even 130 * 2^20 * 32 * 16 stays far within 64 bits.
  if (cost.log2N < 10 || cost.log2N > 20 || cost.r < 1 || cost.r > 32 || cost.p < 1 || cost.p > 16) return false;
  // With the default costs n is 131072 and the limit is 137,363,456 bytes, against 134,217,728 by
  // the formula; OpenSSL refuses to derive when the limit is too low.
  const uint64_t n = uint64_t{1} << cost.log2N;
  // The memory scrypt needs is 128 * N * r * p bytes; leave room above it.
  const uint64_t maxMemory = 130 * n * static_cast<uint64_t>(cost.r) * static_cast<uint64_t>(cost.p) + (1 << 20);
  out->assign(kHashBytes, 0);
  return EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, static_cast<uint64_t>(cost.r),
                        static_cast<uint64_t>(cost.p), maxMemory, out->data(), out->size()) == 1;
}

std::string Hex(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

bool FromHex(std::string_view text, std::vector<unsigned char>* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // from_chars stops at the first character that is no hex digit, so the end is checked too:
    // "4g" parses as 4 with one character left over.
    if (result.ec != std::errc() || result.ptr != text.data() + i + 2) return false;
    bytes->push_back(static_cast<unsigned char>(value));
  }
  return true;
}

bool Number(std::string_view text, int* value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string HashPassword(std::string_view password, const ScryptCost& cost) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  std::vector<unsigned char> hash;
  if (!Scrypt(password, salt, cost, &hash)) return {};
  return "scrypt$" + std::to_string(cost.log2N) + "$" + std::to_string(cost.r) + "$" + std::to_string(cost.p) + "$" +
         Hex(salt) + "$" + Hex(hash);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Stops at seven parts, one more than a valid text has: enough to notice extra '$' signs by the
  // count.
  while (parts.size() < 7) {
    const size_t end = stored.find('$', start);
    parts.push_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  ScryptCost cost;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> expected;
  if (!Number(parts[1], &cost.log2N) || !Number(parts[2], &cost.r) || !Number(parts[3], &cost.p) ||
      !FromHex(parts[4], &salt) || !FromHex(parts[5], &expected) || expected.size() != kHashBytes || salt.empty()) {
    return false;
  }
  std::vector<unsigned char> hash;
  if (!Scrypt(password, salt, cost, &hash)) return false;
  // Takes the same time wherever the first difference lies; both buffers are kHashBytes long by
  // now.
  return CRYPTO_memcmp(hash.data(), expected.data(), kHashBytes) == 0;
}

}  // namespace bexol::serve
