#pragma once
// The length of one pumping wait: the unit table and the due-time rule in one place,
// shared by every implementation of the wait.
#include <cstdint>
#include <optional>

namespace bexol {

enum class WaitUnit : int { Milliseconds = 0, Seconds = 1, Minutes = 2, Hours = 3 };

inline constexpr int64_t kWaitForeverFactor = 18000000;

// Milliseconds per amount unit: 1, 1000, 60000, 3600000, or any other unit value itself.
inline int64_t MillisecondsPerUnit(int unit) {
  switch (unit) {
    case 0: return 1;
    case 1: return 1000;
    case 2: return 60000;
    case 3: return 3600000;
    default: return unit;
  }
}

// The due time in 100-ns units, negative (relative), computed in double precision and
// truncated to 64 bits. An omitted amount with unit 0 means amount and factor 18000000.
inline int64_t WaitDueTime(std::optional<int64_t> amount, int unit = 0) {
  double a = 0;
  double perUnit = 0;
  if (!amount && unit == 0) {
    a = kWaitForeverFactor;
    perUnit = kWaitForeverFactor;
  } else {
    a = static_cast<double>(amount.value_or(0));
    perUnit = static_cast<double>(MillisecondsPerUnit(unit));
  }
  const double due = -(a * perUnit * 10000.0);
  if (due <= -9.2e18) return INT64_MIN;
  if (due >= 9.2e18) return INT64_MAX;
  return static_cast<int64_t>(due);
}

// The wait in milliseconds (0 when the due time is not in the future).
inline int64_t WaitMilliseconds(std::optional<int64_t> amount, int unit = 0) {
  const int64_t due = WaitDueTime(amount, unit);
  return due >= 0 ? 0 : -(due / 10000);
}

}  // namespace bexol
