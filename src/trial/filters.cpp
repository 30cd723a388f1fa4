#include "desk/control_names.h"
#include "trial/filters.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "desk/desk.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/event_pacer.h"

namespace bexol {
namespace {

// Visits the rows that were there when the filter started, last first, and deletes those
// the test names. Events run between rows, so a row is found by its key, never by an index
// that a delete, a sort or a new collection may have moved; a row gone is skipped.
void DeleteRowsWhere(Desk& desk, int column, const std::function<bool(const std::string& cell)>& test) {
  EventPacer events(desk);
  const std::vector<RowKey> keys = desk.RowKeys();
  for (size_t i = keys.size(); i-- > 0;) {
    const int hint = static_cast<int>(i);
    // A row gone meanwhile reads as "" and its delete does nothing.
    if (test(desk.CellTextOf(keys[i], hint, column))) desk.DeleteRowOf(keys[i], hint);
    events.Tick();
  }
}

void LogRemaining(Desk& desk, const char* done) {
  desk.AppendLog(Gbk(done) + std::to_string(desk.RowCount()) + "\r\n");
}

}  // namespace

void FilterByKeywords(Desk& desk) {
  const std::vector<std::string> words = Split(desk.ControlText(controls::kFilterWordsBox), " ");
  DeleteRowsWhere(desk, 5, [&words](const std::string& name) {
    if (name.empty()) return false;
    for (const std::string& word : words) {
      if (FindText(name, word) != kNotFound) return true;
    }
    return false;
  });
}

void FilterByQuantity(Desk& desk) {
  const int64_t limit = LeadingInteger(desk.ControlText(controls::kQuantityLimitBox));
  DeleteRowsWhere(desk, 6, [limit](const std::string& units) { return LeadingInteger(units) > limit; });
}

void FilterByPrice(Desk& desk) {
  const int64_t limit = LeadingInteger(desk.ControlText(controls::kPriceLimitBox));
  DeleteRowsWhere(desk, 8, [limit](const std::string& price) {
    return std::floor(LeadingDecimal(price)) < static_cast<double>(limit);
  });
}

void RunFilters(Desk& desk) {
  desk.AppendLog(Gbk("关键词筛选开始。。。\r\n"));
  FilterByKeywords(desk);
  LogRemaining(desk, "关键词筛选完成。。。剩余");
  desk.AppendLog(Gbk("数量筛选开始。。。\r\n"));
  FilterByQuantity(desk);
  LogRemaining(desk, "数量筛选完成。。。剩余");
  desk.AppendLog(Gbk("价格筛选开始。。。\r\n"));
  FilterByPrice(desk);
  LogRemaining(desk, "价格筛选完成。。。剩余");
}

}  // namespace bexol
