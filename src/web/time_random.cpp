#include "web/time_random.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace bexol {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

LocalDateTime SystemLocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

std::string TimeStampText(bool seconds, const LocalClock& clock) {
  const LocalDateTime t = clock();
  const int64_t total = DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
                        int64_t{t.minute} * 60 + t.second - 8 * 3600;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld%03d", static_cast<long long>(total), t.millisecond % 1000);
  std::string text = buffer;
  if (seconds) {
    if (text.size() > 10) text.resize(10);
    while (text.size() < 10) text.push_back('0');
  } else {
    while (text.size() < 13) text.push_back('0');
  }
  return text;
}

double SystemRandomFraction() {
  std::random_device device;
  const uint64_t bits = (uint64_t{device()} << 32) | device();
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

std::string RandomFractionText(const RandomSource& draw) {
  for (;;) {
    // to_chars, not printf: the process locale may write a decimal comma.
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, draw(), std::chars_format::general, 15);
    std::string text(buffer, written.ptr);
    // An exponent form ("1.2e-05") is no fraction text, however long it is.
    if (text.find_first_of("eE") != std::string::npos) continue;
    if (text.empty() || text[0] != '0') text = "0" + text;
    if (text.size() == 17) return text;
  }
}

}  // namespace bexol
