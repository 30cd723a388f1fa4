#pragma once
// When the loop's next pass starts after the day's cap: past local midnight, by the C
// library's local time (so TZ decides), plus a few random minutes so that not every
// program asks at the same moment.
#include <ctime>
#include <string>

namespace bexol {

inline constexpr int kCapDelayLeastSeconds = 60;
inline constexpr int kCapDelayMostSeconds = 600;

// The first local midnight after `now`.
std::time_t NextLocalMidnight(std::time_t now);
// A whole number of seconds from kCapDelayLeastSeconds to kCapDelayMostSeconds, uniformly drawn.
int RandomCapDelaySeconds();
// "2026-12-17 00:07" in local time.
std::string LocalTimeText(std::time_t when);

}  // namespace bexol
