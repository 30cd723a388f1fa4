// Sorting by a column: the fast sort against a direct transcription of the slow one.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <cctype>
#include <map>
#include <random>

#include "app/row_order.h"
#include "app/table_commands.h"
#include "table_fixture.h"
#include "text/convert.h"

namespace bexol::testing {
namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The sort as first described, written out step by step (with 64-bit keys): a stable
// descending list of (first cell, key), then, for every entry, the first row from the top
// whose first cell matches is moved to the end.
std::vector<TableRow> SlowSort(std::vector<TableRow> table, int column, bool ascending) {
  struct Entry {
    std::string text;
    double key;
  };
  std::vector<Entry> list;
  for (const TableRow& row : table) {
    const Entry entry{row[0], SortKey(row[static_cast<size_t>(column)])};
    auto at = list.begin();
    while (at != list.end() && !(at->key < entry.key)) ++at;
    list.insert(at, entry);
  }
  if (ascending) std::reverse(list.begin(), list.end());
  for (const Entry& entry : list) {
    for (size_t r = 0; r < table.size(); ++r) {
      if (SameTextIgnoringCase(table[r][0], entry.text)) {
        TableRow moved = table[r];
        moved[0] = entry.text;
        table.erase(table.begin() + static_cast<std::ptrdiff_t>(r));
        table.push_back(moved);
        break;
      }
    }
  }
  return table;
}

std::vector<TableRow> RandomTable(std::mt19937& random, int rows) {
  const char* const firsts[] = {"1", "2", "3", "a", "A", "b", "", "Ab", "aB", "试"};
  const char* const cells[] = {"",           "-1",      "0",         "3.5",           "１２",          "１２.５",
                               "abc",        "名称",    "-2.5x",     "1523671200001", "1523671200000", "99",
                               "99.0",       "1e3",     "  7",       "+4",            "-0",            "9007199254740993"};
  std::uniform_int_distribution<size_t> first(0, std::size(firsts) - 1);
  std::uniform_int_distribution<size_t> cell(0, std::size(cells) - 1);
  std::vector<TableRow> table(static_cast<size_t>(rows));
  for (TableRow& row : table) {
    row[0] = Gbk(firsts[first(random)]);
    for (int c = 1; c < kColumnCount; ++c) row[static_cast<size_t>(c)] = Gbk(cells[cell(random)]);
  }
  return table;
}

// Column 0 may differ in letter case only: the fast sort moves rows whole.
void ExpectSameOrder(const std::vector<TableRow>& actual, const std::vector<TableRow>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t r = 0; r < actual.size(); ++r) {
    EXPECT_TRUE(SameTextIgnoringCase(actual[r][0], expected[r][0])) << "row " << r;
    EXPECT_TRUE(std::equal(actual[r].begin() + 1, actual[r].end(), expected[r].begin() + 1)) << "row " << r;
  }
}

using SortTest = TableTest;

TEST_F(SortTest, MatchesTheStepByStepSortOnRandomTables) {
  std::mt19937 random(20260416);
  for (int round = 0; round < 12; ++round) {
    std::vector<TableRow> table = RandomTable(random, 1 + round * 7);
    window->ClearTable();
    window->AppendRows(table);
    context->SortDirections() = {};
    for (const int column : {0, 1, 3, 5, 9, 3, 1}) {
      SCOPED_TRACE("round " + std::to_string(round) + " column " + std::to_string(column));
      const bool ascending = context->SortDirections()[static_cast<size_t>(column)] == 0;
      table = SlowSort(table, column, ascending);
      SortByColumn(*context, *window, column);
      ExpectSameOrder(TableRows(), table);
      table = TableRows();
    }
  }
}

TEST_F(SortTest, HeaderClicksToggleEachColumnAndRowsKeepTheirKeys) {
  window->AppendRows({{"1", "", "", "1523671200001", "", "b", "", "", "-1", ""},
                      {"2", "", "", "1523671200000", "", "a", "", "", "", ""},
                      {"3", "", "", "1523671200002", "", "c", "", "", "5", ""}});
  std::map<RowKey, std::string> numberOfKey;
  for (int r = 0; r < 3; ++r) numberOfKey[window->KeyOfRow(r)] = window->CellText(r, 0);
  const auto firstCells = [this] {
    std::string cells;
    for (int r = 0; r < window->RowCount(); ++r) cells += window->CellText(r, 0);
    return cells;
  };
  QHeaderView* header = window->Table()->header();
  emit header->sectionClicked(3);  // ascending: millisecond stamps one apart sort exactly
  EXPECT_EQ(firstCells(), "213");
  emit header->sectionClicked(3);
  EXPECT_EQ(firstCells(), "312");
  emit header->sectionClicked(8);  // ascending: -1 below the empty price (0)
  EXPECT_EQ(firstCells(), "123");
  emit header->sectionClicked(5);  // names without a number: all 0, reversed when ascending
  EXPECT_EQ(firstCells(), "321");
  emit header->sectionClicked(5);  // and kept when descending
  EXPECT_EQ(firstCells(), "321");
  emit header->sectionClicked(0);  // 序号 ascending restores the order of appending
  EXPECT_EQ(firstCells(), "123");
  for (int r = 0; r < 3; ++r) EXPECT_EQ(numberOfKey[window->KeyOfRow(r)], window->CellText(r, 0));
}

TEST_F(SortTest, RowsWithTheSameFirstCellKeepTheirOrderWhateverTheirKeys) {
  window->AppendRows({{"x", "9"}, {"y", "5"}, {"X", "1"}});
  SortByColumn(*context, *window, 1);  // ascending
  std::vector<std::string> order;
  for (int r = 0; r < 3; ++r) order.push_back(window->CellText(r, 1));
  // The list is (x 9, y 5, X 1); taken from the end, X finds the upper x row (9) first.
  EXPECT_EQ(order, (std::vector<std::string>{"9", "5", "1"}));
}

}  // namespace
}  // namespace bexol::testing
