/*
 * Turns a counter reading into a bounded number by one mixing step and a remainder, and builds
 * text by drawing twice for each character, once for its class and once for the character.
 */
#include "account/random_draws.h"

#include <chrono>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace bexol {

uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
#endif
}

uint32_t RandomInRange(uint32_t low, uint32_t high, const CounterSource& counter) {
  const auto x = static_cast<uint32_t>(counter());
  // Yields 0 to 32767. A counter of 0 gives 2531011 >> 16 = 38, so the range 48 to 57 (span 10)
  // returns 48 + 38 % 10 = 56, the digit 8.
  const uint32_t value = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
  if (high == 0) high = 2147483647u;
  const uint32_t span = high - low + 1u;
  // The whole 32-bit range wraps the span to 0: every value is already inside it.
  return low + (span == 0 ? value : value % span);
}

std::string RandomAlnumText(int count, const CounterSource& counter) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    uint32_t code = 0;
    switch (RandomInRange(1, 3, counter)) {
      case 1:
        code = RandomInRange(48, 57, counter);
        break;
      case 2:
        code = RandomInRange(65, 90, counter);
        break;
      default:
        code = RandomInRange(97, 122, counter);
        break;
    }
    text += static_cast<char>(code);
  }
  return text;
}

}  // namespace bexol
