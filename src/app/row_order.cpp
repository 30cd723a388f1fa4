/*
 * Turns cell texts into numeric keys and works out the row permutation for a sort. SortKeyOfUtf16
 * cuts a wide text down to its numeric beginning and hands that to SortKey; SortedRowOrder needs
 * just the keys and group numbers, so it touches no widget.
 */
#include "app/row_order.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "text/gbk_text.h"

namespace bexol {

double SortKey(std::string_view cellText) {
  const double key = LeadingDecimal(cellText);
  // A NaN compares false with everything, which would break the ordering that stable_sort relies
  // on.
  return std::isnan(key) ? 0 : key;
}

double SortKeyOfUtf16(std::u16string_view cellText) {
  std::string number;
  for (char16_t c : cellText) {
    // Full-width digits, plus, minus and point read as their ASCII forms.
    if ((c >= u'\uFF10' && c <= u'\uFF19') || c == u'\uFF0B' || c == u'\uFF0D' || c == u'\uFF0E') c = static_cast<char16_t>(c - 0xFEE0);
    const bool partOfNumber = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
    // Stops at the first other character, so "12.5元" passes on just "12.5".
    if (!partOfNumber) break;
    number += static_cast<char>(c);
  }
  return SortKey(number);
}

std::vector<int> SortedRowOrder(const std::vector<double>& keys, const std::vector<int>& textGroups, bool ascending) {
  const int n = static_cast<int>(keys.size());
  std::vector<int> byKey(static_cast<size_t>(n));
  std::iota(byKey.begin(), byKey.end(), 0);
  std::stable_sort(byKey.begin(), byKey.end(), [&keys](int a, int b) { return keys[static_cast<size_t>(a)] > keys[static_cast<size_t>(b)]; });
  // Ties are reversed too: keys {5, 5, 1} give 0, 1, 2 descending and 2, 1, 0 ascending.
  if (ascending) std::reverse(byKey.begin(), byKey.end());

  // The rows of every text group in table order, and how many of them are placed.
  const int groups = n == 0 ? 0 : *std::max_element(textGroups.begin(), textGroups.end()) + 1;
  std::vector<std::vector<int>> members(static_cast<size_t>(groups));
  for (int i = 0; i < n; ++i) members[static_cast<size_t>(textGroups[static_cast<size_t>(i)])].push_back(i);
  std::vector<size_t> placed(static_cast<size_t>(groups), 0);

  std::vector<int> order;
  order.reserve(static_cast<size_t>(n));
  for (const int entry : byKey) {
    const auto group = static_cast<size_t>(textGroups[static_cast<size_t>(entry)]);
    // The entry decides which group gets the place, not which row: keys {1, 3, 2} with groups {0,
    // 1, 0}, descending, visit rows 1, 2, 0 but place 1, 0, 2.
    order.push_back(members[group][placed[group]++]);
  }
  return order;
}

}  // namespace bexol
