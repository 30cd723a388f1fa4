#pragma once
// Stand-in for the shop-day helpers of loop_schedule.h until they land on this branch.
#include <ctime>

#include "settings/site_settings.h"

namespace bexol {

inline int ShopZoneOffsetSeconds(const SiteSettings&) { return 8 * 3600; }
inline std::time_t ShopDayStart(std::time_t now, int zoneOffsetSeconds) {
  const std::time_t shifted = now + zoneOffsetSeconds;
  return shifted - ((shifted % 86400) + 86400) % 86400 - zoneOffsetSeconds;
}

}  // namespace bexol
