/*
 * Sorts indexes instead of rows, and leaves them in table order when there is no limit or the
 * budget covers all rows.
 */
#include "trial/apply_order.h"

#include <algorithm>
#include <numeric>

namespace bexol {

ApplyOrderChoice ChooseApplyOrder(const std::vector<OrderRow>& rows, int64_t nowMs, int budget) {
  ApplyOrderChoice choice;
  choice.order.resize(rows.size());
  std::iota(choice.order.begin(), choice.order.end(), size_t{0});
  if (budget < 0 || rows.size() <= static_cast<size_t>(budget)) return choice;
  choice.reordered = true;
  // The window excludes now and includes its far edge: with nowMs 1000, an end at 1000 is over,
  // while 86401000 still counts.
  const auto endsSoon = [&](size_t i) {
    const std::optional<int64_t>& end = rows[i].endsAtMs;
    return end && *end > nowMs && *end <= nowMs + kSoonEndingMs;
  };
  std::stable_sort(choice.order.begin(), choice.order.end(), [&](size_t a, size_t b) {
    const bool soonA = endsSoon(a);
    const bool soonB = endsSoon(b);
    if (soonA != soonB) return soonA;
    const std::optional<int64_t>& priceA = rows[a].priceCents;
    const std::optional<int64_t>& priceB = rows[b].priceCents;
    if (priceA.has_value() != priceB.has_value()) return priceA.has_value();
    // Two rows without a price compare as equal, which the sort's strict ordering needs and which
    // keeps their table order.
    return priceA && *priceA > *priceB;
  });
  for (size_t i = 0; i < rows.size(); ++i) choice.endingSoon += endsSoon(i) ? 1 : 0;
  return choice;
}

}  // namespace bexol
