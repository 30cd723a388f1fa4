#pragma once
// The login's random draws: every draw starts again from the processor's time-stamp
// counter, there is no stored seed. Tests put their own counter in place.
#include <cstdint>
#include <functional>
#include <string>

namespace bexol {

using CounterSource = std::function<uint64_t()>;

// The time-stamp counter on x86-64, a steady-clock nanosecond count elsewhere.
uint64_t ReadTimeStampCounter();

// A number in [low, high] from one step of the classic linear congruential generator over
// the counter's low 32 bits; a `high` of 0 stands for 2147483647. Unsigned arithmetic.
uint32_t RandomInRange(uint32_t low, uint32_t high, const CounterSource& counter = ReadTimeStampCounter);

// `count` characters, each first a class (digit, upper-case, lower-case letter), then a
// character of that class.
std::string RandomAlnumText(int count, const CounterSource& counter = ReadTimeStampCounter);

}  // namespace bexol
