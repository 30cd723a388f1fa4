#pragma once
// The shop's calendar day, and when the loop's next pass starts after the day's cap: past the
// shop's midnight (its time zone comes from the site file), plus a few random minutes so that
// not every program asks at the same moment.
#include <cstdint>
#include <ctime>
#include <string>

#include "settings/site_settings.h"

namespace bexol {

class Context;
class Desk;

inline constexpr int kCapDelayLeastSeconds = 60;
inline constexpr int kCapDelayMostSeconds = 600;
// A wait for a wall-clock time looks at the clock this often, so that a machine that slept
// or whose clock was set still starts on time.
inline constexpr int kWallClockLookSeconds = 60;

// Seconds east of UTC of the shop's calendar day (from the site file; +8 h by default).
int ShopZoneOffsetSeconds(const SiteSettings& sites);
// The start (UTC time_t) of the shop's calendar day that holds `now`.
std::time_t ShopDayStart(std::time_t now, int zoneOffsetSeconds);
// The next shop midnight after `now`.
std::time_t NextShopMidnight(std::time_t now, int zoneOffsetSeconds);
// "YYYY-MM-DD" of the shop's day holding `now`.
std::string ShopDayText(std::time_t now, int zoneOffsetSeconds);

// A whole number of seconds from kCapDelayLeastSeconds to kCapDelayMostSeconds, uniformly drawn.
int RandomCapDelaySeconds();
// "2026-12-17 00:07" in local time.
std::string LocalTimeText(std::time_t when);

// A daily pass without a time of its own starts at a random time in the first eight hours of
// the shop's day, while the day's cap is fresh.
inline constexpr int kDailyWindowSeconds = 8 * 3600;
// A whole second of the day in [0, kDailyWindowSeconds), uniformly drawn.
int RandomDailySecond();
// The first time after `now` that is `secondOfDay` seconds past a shop midnight: a daily time
// is the shop's, as every time the history shows.
std::time_t NextDailyTime(std::time_t now, int secondOfDay, int zoneOffsetSeconds);

// Pauses (Context::Pause, in slices of kWallClockLookSeconds at most) until the context's
// wall clock reaches `target` or the stop request is raised.
void PauseUntilWallTime(Context& context, Desk& desk, std::time_t target);

}  // namespace bexol
