#include "trial/filters.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "desk/control_names.h"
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

namespace {

std::string CountLine(const char* head, const std::vector<std::string>& words, const std::vector<int>& counts) {
  std::string line;
  for (size_t i = 0; i < words.size() && i < counts.size(); ++i) {
    if (counts[i] <= 0) continue;
    line += (line.empty() ? Gbk(head) : Gbk("，")) + words[i] + " " + std::to_string(counts[i]);
  }
  return line.empty() ? line : line + "\r\n";
}

// The first word found in the name, or words.size().
size_t FirstWordIn(const std::string& name, const std::vector<std::string>& words) {
  for (size_t w = 0; !name.empty() && w < words.size(); ++w) {
    if (FindText(name, words[w]) != kNotFound) return w;
  }
  return words.size();
}

}  // namespace

std::string FilterWordLine(const std::vector<std::string>& words, const std::vector<int>& removed) {
  return CountLine("过滤词：", words, removed);
}

std::string KeepWordLine(const std::vector<std::string>& words, const std::vector<int>& saved) {
  return CountLine("保留词：", words, saved);
}

std::vector<std::string> KeepWords(const std::string& text) {
  // An empty piece would be found in every name and keep every row: two spaces in a row
  // keep nothing more than one does.
  std::vector<std::string> words;
  for (std::string& word : Split(text, " ")) {
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

std::string RemoveByKeywords(Desk& desk) {
  const std::vector<std::string> words = Split(desk.ControlText(controls::kFilterWordsBox), " ");
  const std::vector<std::string> keep = KeepWords(desk.ControlText(controls::kKeepWordsBox));
  std::vector<int> removed(words.size(), 0);
  std::vector<int> saved(keep.size(), 0);
  EventPacer events(desk);
  const std::vector<RowKey> keys = desk.RowKeys();
  for (size_t i = keys.size(); i-- > 0;) {
    const int hint = static_cast<int>(i);
    const std::string name = desk.CellTextOf(keys[i], hint, kRowNameColumn);
    // A row that several words match counts for the first of them.
    const size_t w = FirstWordIn(name, words);
    if (w < words.size()) {
      const size_t k = FirstWordIn(name, keep);
      if (k < keep.size()) {
        ++saved[k];
      } else if (desk.DeleteRowOf(keys[i], hint)) {
        ++removed[w];
      }
    }
    events.Tick();
  }
  return FilterWordLine(words, removed) + KeepWordLine(keep, saved);
}

void FilterByKeywords(Desk& desk) {
  const std::string line = RemoveByKeywords(desk);
  if (!line.empty()) desk.AppendLog(line);
}

void FilterByQuantity(Desk& desk) {
  const int64_t limit = LeadingInteger(desk.ControlText(controls::kQuantityLimitBox));
  DeleteRowsWhere(desk, kRowUnitsColumn, [limit](const std::string& units) { return LeadingInteger(units) > limit; });
}

void FilterByPrice(Desk& desk) {
  const int64_t limit = LeadingInteger(desk.ControlText(controls::kPriceLimitBox));
  DeleteRowsWhere(desk, kRowPriceColumn, [limit](const std::string& price) {
    return std::floor(LeadingDecimal(price)) < static_cast<double>(limit);
  });
}

void RunFilters(Desk& desk) {
  desk.AppendLog(Gbk("关键词筛选开始。。。\r\n"));
  const std::string wordLine = RemoveByKeywords(desk);
  LogRemaining(desk, "关键词筛选完成。。。剩余");
  if (!wordLine.empty()) desk.AppendLog(wordLine);
  desk.AppendLog(Gbk("数量筛选开始。。。\r\n"));
  FilterByQuantity(desk);
  LogRemaining(desk, "数量筛选完成。。。剩余");
  desk.AppendLog(Gbk("价格筛选开始。。。\r\n"));
  FilterByPrice(desk);
  LogRemaining(desk, "价格筛选完成。。。剩余");
}

}  // namespace bexol
