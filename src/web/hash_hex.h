#pragma once
// A message digest of raw bytes as hexadecimal text.
#include <cstddef>
#include <string>
#include <string_view>

namespace bexol {

enum class HashAlgorithm { Md5, Sha1, Sha256 };

// The digest of `bytes` as upper-case hexadecimal text, two digits per byte, high half first.
// `digestLength` is the room the caller gives the digest in bytes: less than the algorithm's
// digest size fails; more yields the digest as it is. "" on any failure.
std::string HashHex(std::string_view bytes, HashAlgorithm algorithm, size_t digestLength);

}  // namespace bexol
