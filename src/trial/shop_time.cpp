/*
 * Writes UTC milliseconds as text in the shop's zone by adding its fixed offset to the seconds and
 * formatting the sum as if it were UTC. The ISO and labelled forms build on that, and the zone is
 * named in notes and labels only where the machine's own offset differs.
 */
#include "trial/shop_time.h"

#include <cstdio>
#include <ctime>

namespace bexol {

std::string ShopTimeText(int64_t ms, int zoneSeconds, const char* format) {
  // Rounds down before 1970 too: -1 ms becomes second -1, where plain division would give 0.
  const int64_t seconds = (ms >= 0 ? ms / 1000 : (ms - 999) / 1000) + zoneSeconds;
  const auto shifted = static_cast<std::time_t>(seconds);
  std::tm shop{};
  gmtime_r(&shifted, &shop);
  char text[64];
  if (std::strftime(text, sizeof text, format, &shop) == 0) return "";
  return text;
}

std::string ZoneName(int zoneSeconds) {
  // The sign is written separately, so the division works on a positive value: -12600 gives 210
  // minutes and "UTC-3:30".
  const int minutes = (zoneSeconds < 0 ? -zoneSeconds : zoneSeconds) / 60;
  std::string name = std::string("UTC") + (zoneSeconds < 0 ? "-" : "+") + std::to_string(minutes / 60);
  if (minutes % 60 != 0) name += ":" + std::string(minutes % 60 < 10 ? "0" : "") + std::to_string(minutes % 60);
  return name;
}

std::string ShopTimeIso(int64_t ms, int zoneSeconds) {
  const int minutes = (zoneSeconds < 0 ? -zoneSeconds : zoneSeconds) / 60;
  char offset[24];
  std::snprintf(offset, sizeof offset, "%c%02d:%02d", zoneSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return ShopTimeText(ms, zoneSeconds, "%Y-%m-%dT%H:%M:%S") + offset;
}

namespace {

bool IsLocalZone(int zoneSeconds, int64_t nowMs) {
  const auto now = static_cast<std::time_t>(nowMs / 1000);
  std::tm local{};
  localtime_r(&now, &local);
  // The local offset includes daylight saving at that moment, so the result can change within a
  // year.
  return local.tm_gmtoff == zoneSeconds;
}

}  // namespace

std::string ShopZoneNote(int zoneSeconds, int64_t nowMs) {
  return IsLocalZone(zoneSeconds, nowMs) ? "" : "按商城时间 " + ZoneName(zoneSeconds);
}

std::string ShopTimeLabelled(int64_t ms, int zoneSeconds, int64_t nowMs) {
  const std::string time = ShopTimeText(ms, zoneSeconds, "%Y-%m-%d %H:%M");
  return IsLocalZone(zoneSeconds, nowMs) ? time : time + "（商城时间 " + ZoneName(zoneSeconds) + "）";
}

}  // namespace bexol
