#pragma once
// The order in which a pass spends what is left of the day's budget: when the rows to apply
// for are more than the budget, the trials that close within a day come first, then the
// rest; each group by price, highest first, rows without a price last; ties keep table order.
#include <cstdint>
#include <optional>
#include <vector>

namespace bexol {

inline constexpr int64_t kSoonEndingMs = 24 * 3600 * 1000;

struct OrderRow {
  std::optional<int64_t> endsAtMs;    // UTC ms; none when the row has no end time
  std::optional<int64_t> priceCents;  // none when the row has no price
};

struct ApplyOrderChoice {
  std::vector<size_t> order;  // indexes into the rows, every row once
  bool reordered = false;     // false when everything fits: table order
  int endingSoon = 0;         // rows of the first group (when reordered)
};

// `budget` < 0 means no limit.
ApplyOrderChoice ChooseApplyOrder(const std::vector<OrderRow>& rows, int64_t nowMs, int budget);

}  // namespace bexol
