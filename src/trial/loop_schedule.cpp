#include "trial/loop_schedule.h"

#include <random>

namespace bexol {

std::time_t NextLocalMidnight(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_mday += 1;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;  // let mktime find whether daylight saving holds at that midnight
  return std::mktime(&local);
}

int RandomCapDelaySeconds() {
  std::random_device source;
  std::uniform_int_distribution<int> draw(kCapDelayLeastSeconds, kCapDelayMostSeconds);
  return draw(source);
}

std::string LocalTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace bexol
