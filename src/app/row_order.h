#pragma once
// The order of the table after a sort by one column, computed in O(n log n). Rows go in
// descending key order, equal keys in table order (ascending: the reverse of that list),
// and rows whose first cells hold the same text keep their own relative order whatever
// their keys: each place for such a text takes the upper one of them not yet placed.
#include <string_view>
#include <vector>

namespace bexol {

// The key of a cell: its leading decimal number (full-width digits count), 0 when the text
// does not begin with one. 64-bit, so millisecond stamps sort exactly.
double SortKey(std::string_view cellText);
// The same key read straight from the widget's UTF-16 text, without converting the whole
// cell: only the characters a number can be made of matter.
double SortKeyOfUtf16(std::u16string_view cellText);

// `keys[i]` and `textGroups[i]` belong to row i; rows of one text group (first cells equal,
// letter case aside) share a number 0..groups-1. Returns the old row index for every new place.
std::vector<int> SortedRowOrder(const std::vector<double>& keys, const std::vector<int>& textGroups, bool ascending);

}  // namespace bexol
