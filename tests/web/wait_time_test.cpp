#include "web/wait_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace bexol {
namespace {

// Every unit of the wait, so that a wrong unit can never silently change the 7 s pause
// between applications or the 50 min pause of the loop.
TEST(WaitTime, AmountAndUnitGiveTheWait) {
  constexpr int64_t kForever = 18000000LL * 18000000LL;  // ms: no end while the program runs
  const struct {
    std::optional<int64_t> amount;
    int unit;
    int64_t milliseconds;
    int64_t dueTime;  // 100-ns units, negative: from now
  } cases[] = {
      {500, 0, 500, -5000000},                      // the collectors' poll of the pool
      {7000, 0, 7000, -70000000},                   // between two applications
      {50, 2, 3000000, -30000000000},               // between two runs of the loop
      {2, 1, 2000, -20000000},
      {1, 3, 3600000, -36000000000},
      {7, 5, 35, -350000},                          // any other unit is its own ms per amount
      {0, 0, 0, 0},                                 // at once
      {0, 2, 0, 0},
      {std::nullopt, 0, kForever, -kForever * 10000},
      {std::nullopt, 1, 0, 0},                      // omitted amount with a unit: no wait
      {-5, 1, 0, 50000000},                         // a due time not in the future
      {5, -1, 0, 50000},
      {INT64_MAX, 3, INT64_MAX / 10000, INT64_MIN},  // saturates rather than wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.amount ? std::to_string(*c.amount) : "omitted") << " unit " << c.unit);
    EXPECT_EQ(WaitDueTime(c.amount, c.unit), c.dueTime);
    EXPECT_EQ(WaitMilliseconds(c.amount, c.unit), c.milliseconds);
  }
  EXPECT_EQ(WaitMilliseconds(7000), 7000);  // the unit defaults to milliseconds
  for (const auto& [unit, perUnit] : {std::pair{0, 1}, {1, 1000}, {2, 60000}, {3, 3600000}, {4, 4}, {250, 250}}) {
    EXPECT_EQ(MillisecondsPerUnit(unit), perUnit) << unit;
  }
}

}  // namespace
}  // namespace bexol
