/*
 * Checks HashHex against known digests. Both tests give it the input bytes, an algorithm and a
 * room in bytes, and expect the digest back as upper-case hex, or empty text when the room is too
 * small.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/hash_hex.h"

namespace bexol {
namespace {

TEST(HashHex, Md5TestSuiteOfRfc1321) {
  struct Case {
    std::string input, digest;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(HashHex(c.input, HashAlgorithm::Md5, 16), c.digest);
  }
}

TEST(HashHex, OtherAlgorithmsAndTheDigestRoom) {
  EXPECT_EQ(HashHex("abc", HashAlgorithm::Sha1, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(HashHex("abc", HashAlgorithm::Sha256, 32),
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  // The explicit length 2 keeps the leading zero byte in the string; a plain literal would end
  // there and be empty. Sixteen digest bytes make 32 hex digits.
  EXPECT_EQ(HashHex(std::string("\0\xFF", 2), HashAlgorithm::Md5, 16).size(), 32u);
  EXPECT_EQ(HashHex("abc", HashAlgorithm::Md5, 15), "");  // too little room fails
  // Spare room adds nothing: 64 bytes offered still give the 16-byte digest.
  EXPECT_EQ(HashHex("abc", HashAlgorithm::Md5, 64), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
}  // namespace bexol
