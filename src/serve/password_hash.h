#pragma once
// The web page's sign-in password, kept only as a salted scrypt hash (OpenSSL):
// "scrypt$LOG2N$R$P$SALT$HASH", salt and hash in hex.
#include <cstdint>
#include <string>
#include <string_view>

namespace bexol::serve {

struct ScryptCost {
  int log2N = 17;  // 128 MiB and a fraction of a second per try
  int r = 8;
  int p = 1;
};

// "" when hashing failed.
std::string HashPassword(std::string_view password, const ScryptCost& cost = {});
// False for a wrong password and for anything that is not a hash of ours.
bool VerifyPassword(std::string_view password, std::string_view stored);

}  // namespace bexol::serve
