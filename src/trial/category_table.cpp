/*
 * Holds the categories in a fixed table where an item's index is its position, and converts a name
 * to GBK only when asked.
 */
#include "trial/category_table.h"

#include "text/convert.h"

namespace bexol {

const std::array<Category, kCategoryCount>& CategoryTable() {
  // Static storage keeps the returned reference valid after the call. An id may stand under two
  // categories, as 6196 does.
  static constexpr std::array<Category, kCategoryCount> kTable = {{
      {"家用电器", "737"},
      {"手机数码", "652,9987"},
      {"电脑办公", "670"},
      {"家居家装", "1620,6728,9847,9855,6196"},
      {"个护美妆", "1316"},
      {"服饰鞋包", "1315,1672,1318,11729"},
      {"母婴玩具", "1319,6233"},
      {"生鲜美食", "12218"},
      {"图书音像", "1713,4051,4052,4053,7191,7192,5272"},
      {"钟表奢品", "5025,6144"},
      {"食品饮料", "1320,12259"},
      {"更多惊喜", "4938,13314,6994,9192,12473,6196"},
  }};
  return kTable;
}

std::string CategoryName(int index) {
  // Checked before the cast, which would turn -1 into a huge index.
  if (index < 0 || index >= kCategoryCount) return "";
  return Gbk(CategoryTable()[static_cast<size_t>(index)].name);
}

}  // namespace bexol
