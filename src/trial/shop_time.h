#pragma once
// Times as a person reads them: in the shop's zone, the zone said once where it is not the
// local one. Every front end shows the history this way.
#include <cstdint>
#include <string>

namespace bexol {

// A UTC ms time in the shop's zone (`zoneSeconds` east of UTC), written with strftime's format.
std::string ShopTimeText(int64_t ms, int zoneSeconds, const char* format);
// "2026-12-18T10:15:00+08:00": the shop's time with its offset, for JSON.
std::string ShopTimeIso(int64_t ms, int zoneSeconds);
// "UTC+8", "UTC+5:30", "UTC-3".
std::string ZoneName(int zoneSeconds);
// "按商城时间 UTC+8" (UTF-8) when the shop's zone differs from the local one at `nowMs`; else "".
std::string ShopZoneNote(int zoneSeconds, int64_t nowMs);
// "2026-12-19 00:07" in the shop's zone, followed by "（商城时间 UTC+8）" (UTF-8) when that zone
// differs from the local one at `nowMs`: a time in a log line, where no header says the zone.
std::string ShopTimeLabelled(int64_t ms, int zoneSeconds, int64_t nowMs);

}  // namespace bexol
