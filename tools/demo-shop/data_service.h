#pragma once
// The hosted data service's request signature.
#include <string>
#include <string_view>

namespace bexol::demoshop {

// Upper-case MD5 of: the values of every parameter but sign, in the order of their sorted names,
// joined, then the secret, the whole text percent-decoded (the name travels encoded).
std::string CounterSignature(std::string_view rawQuery, std::string_view secret);

}  // namespace bexol::demoshop
