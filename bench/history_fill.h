#pragma once
// A history file with many applications, made fast: the schema through the store, then every
// row in one transaction of prepared inserts. Row i (0 the oldest) is predictable, so tests
// can name what a page must hold. Shared by the history view's bench and its tests.
#include <cstdint>
#include <optional>
#include <string>

#include "context/application_history.h"

namespace bexol::bench {

inline constexpr int64_t kFillSpacingMs = 90000;  // about 960 applications a day
inline constexpr int kFillPassSize = 50;           // applications per recorded pass

struct FilledApplication {
  std::string activityId;
  std::optional<int64_t> priceCents;
  int64_t sentAtMs = 0;
  HistoryVerdict verdict = HistoryVerdict::Success;
};

// Row i of a file of `count` rows whose newest was sent at `newestMs`.
FilledApplication FilledRow(int64_t i, int64_t count, int64_t newestMs);

// Makes `path` (which must not exist) with `count` applications; "" or what failed.
std::string FillHistory(const std::string& path, int64_t count, int64_t newestMs);

}  // namespace bexol::bench
