#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "account/login_session.h"
#include "account/random_draws.h"

namespace bexol {
namespace {

CounterSource Fixed(uint64_t value) {
  return [value] { return value; };
}

TEST(RandomInRange, OneGeneratorStepOverTheCountersLow32Bits) {
  struct Case {
    uint64_t counter;
    uint32_t low, high, expected;
  };
  const Case cases[] = {
      {0, 0, 0, 38},                        // (2531011 >> 16) & 0x7FFF; high 0 is 2147483647
      {0x100000000, 0, 0, 38},              // only the low 32 bits count
      {0xFFFFFFFF, 0, 0, 35},               // the product wraps modulo 2^32
      {0xDEADBEEF, 0, 0, 18337},
      {0, 1, 3, 3},
      {0xDEADBEEF, 1, 3, 2},
      {0, 48, 57, 56},
      {123456789, 48, 57, 57},
      {123456789, 0, 0xFFFFFFFF, 13259},    // the span wraps to 0: the value itself
      {0, 7, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    EXPECT_EQ(RandomInRange(c.low, c.high, Fixed(c.counter)), c.expected) << c.low << ".." << c.high;
  }
  const uint32_t live = RandomInRange(65, 90);
  EXPECT_GE(live, 65u);
  EXPECT_LE(live, 90u);
}

TEST(RandomAlnumText, DrawsAClassThenACharacterOfIt) {
  const std::vector<uint64_t> counts = {0, 0, 2, 7, 6, 4};  // lower-case, digit, upper-case
  size_t next = 0;
  EXPECT_EQ(RandomAlnumText(3, [&] { return counts[next++]; }), "m1Z");
  EXPECT_EQ(RandomAlnumText(0, Fixed(0)), "");

  const std::string live = RandomAlnumText(90);
  ASSERT_EQ(live.size(), 90u);
  for (char c : live) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << c;
}

TEST(LoginTokenOf, TheFirstUnderscoreCookieAfterTheFirstCookie) {
  struct Case {
    const char* cookies;
    const char* token;
  };
  const Case cases[] = {
      {"", "_"},
      {"_first=1", "_"},                      // the only underscore cookie is the first
      {"_first=1; b=2", "_"},
      {"alc=1; qr_t=c; _ntAbc=9; guid=2", "_ntAbc"},
      {"_a=1; b=2; _c=3; _d=4", "_c"},
      {"a=1; b=_c", "_"},                     // an underscore in a value is no cookie name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cookies);
    EXPECT_EQ(LoginTokenOf(c.cookies), c.token);
  }
}

}  // namespace
}  // namespace bexol
