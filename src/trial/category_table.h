#pragma once
// The twelve categories of the trial site: item text of the category list and the ids
// that go into the list URL for it.
#include <array>
#include <string>
#include <string_view>

namespace bexol {

inline constexpr int kCategoryCount = 12;

struct Category {
  std::string_view name;  // UTF-8; CategoryName() gives the system text
  std::string_view ids;   // decimal ids joined by ","
};

const std::array<Category, kCategoryCount>& CategoryTable();

// The name of item `index` as GBK text ("" outside the table).
std::string CategoryName(int index);

}  // namespace bexol
