#include "trial/loop_schedule.h"

#include <algorithm>
#include <random>

#include "context/context.h"

namespace bexol {
namespace {

constexpr std::time_t kDaySeconds = 24 * 3600;
constexpr int kSecondsUnit = 1;

// Floor division: a time before 1970 still falls into the day that holds it.
std::time_t FloorDiv(std::time_t a, std::time_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int ShopZoneOffsetSeconds(const SiteSettings& sites) { return sites.dayZoneSeconds; }

std::time_t ShopDayStart(std::time_t now, int zoneOffsetSeconds) {
  return FloorDiv(now + zoneOffsetSeconds, kDaySeconds) * kDaySeconds - zoneOffsetSeconds;
}

std::time_t NextShopMidnight(std::time_t now, int zoneOffsetSeconds) {
  return ShopDayStart(now, zoneOffsetSeconds) + kDaySeconds;
}

std::string ShopDayText(std::time_t now, int zoneOffsetSeconds) {
  const std::time_t shifted = now + zoneOffsetSeconds;
  std::tm day{};
  gmtime_r(&shifted, &day);
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

int RandomCapDelaySeconds() {
  std::random_device source;
  std::uniform_int_distribution<int> draw(kCapDelayLeastSeconds, kCapDelayMostSeconds);
  return draw(source);
}

int RandomDailySecond() {
  std::random_device source;
  std::uniform_int_distribution<int> draw(0, kDailyWindowSeconds - 1);
  return draw(source);
}

std::time_t NextDailyTime(std::time_t now, int secondOfDay, int zoneOffsetSeconds) {
  // The shop's zone is a fixed offset: every one of its days is as long.
  const std::time_t today = ShopDayStart(now, zoneOffsetSeconds) + secondOfDay;
  return today > now ? today : today + kDaySeconds;
}

std::string LocalTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

void PauseUntilWallTime(Context& context, Desk& desk, std::time_t target) {
  // Never one long sleep: a monotonic wait stands still while the machine is suspended.
  for (std::time_t now = context.WallTime(); now < target && !context.StopRequested(); now = context.WallTime()) {
    const std::time_t slice = std::min<std::time_t>(target - now, kWallClockLookSeconds);
    context.Pause(desk, slice, kSecondsUnit);
  }
}

}  // namespace bexol
