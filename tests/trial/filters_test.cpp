// The three filters over a table of rows, with the limits and words as the user types them.
#include "text/convert.h"
#include "trial/filters.h"
#include "trial/trial_fixture.h"

namespace bexol::testing {
namespace {

// Each test drives the real window: the texts go into the boxes as a user would type them, and the
// result is read back from the table and from the log box, 编辑框4.
class FilterTest : public TrialTest {
 protected:
  void SetUp() override {
    TrialTest::SetUp();
    OpenWindow();
  }
  // Fills the table, runs the filters with the given box texts, returns the names kept.
  std::vector<std::string> Kept(const std::vector<TableRow>& rows, const char* words, const char* units,
                                const char* price) {
    // AppendRows adds to what is there, and the tests call this once per case on one window, so
    // rows left by the previous case would mix into the next result.
    window->ClearTable();
    AppendRows(rows);
    // The word box takes GBK while the literals here are UTF-8. The two limits are plain ASCII and
    // need no conversion.
    window->SetControlText("编辑框2", Gbk(words));
    window->SetControlText("编辑框1", units);
    window->SetControlText("编辑框3", price);
    RunFilters(*window);
    return Column(5);
  }
};

TEST_F(FilterTest, KeepsWhatTheWordsAndLimitsAllow) {
  using Names = std::vector<std::string>;
  // The nameless fourth row shows what an empty word does: it removes every row that has a name
  // and leaves this one.
  const std::vector<TableRow> named = {Row("1", "苹果手机壳透明", "1", "99"), Row("2", "苹果手机", "1", "99"),
                                       Row("3", "钢化膜", "1", "99"), Row("4", "", "1", "99")};
  // A row goes when its units exceed the limit, so 10 passes a limit of 10 and 11 does not. Empty
  // units count as 0: they pass 10 but fail -1.
  const std::vector<TableRow> counted = {Row("1", "a", "10", "99"), Row("2", "b", "11", "99"), Row("3", "c", "", "99"),
                                         Row("4", "d", "-3", "99")};
  // A row goes when its price is below the limit: 29.99 fails 30 and 30.00 passes. The empty price
  // fails 30 as well.
  const std::vector<TableRow> priced = {Row("1", "a", "1", "29.99"), Row("2", "b", "1", "-1"), Row("3", "c", "1", ""),
                                        Row("4", "d", "1", "30.00"), Row("5", "e", "1", "30.50")};
  // An empty piece between or before spaces counts as a word, but one after a trailing space does
  // not. A units limit of "x" acts as 0, which keeps the empty and the -3 row.
  const struct {
    const char* what;
    const std::vector<TableRow>& rows;
    const char* words;
    const char* units;
    const char* price;
    Names kept;
  } cases[] = {
      {"two words", named, "手机壳 钢化膜", "10", "-1", {"苹果手机", ""}},
      {"two spaces", named, "手机壳  钢化膜", "10", "-1", {""}},
      {"leading space", named, " 钢化膜", "10", "-1", {""}},
      {"trailing space", named, "钢化膜 ", "10", "-1", {"苹果手机壳透明", "苹果手机", ""}},
      {"no words", named, "", "10", "-1", {"苹果手机壳透明", "苹果手机", "钢化膜", ""}},
      {"units 10", counted, "", "10", "-1", {"a", "c", "d"}},
      {"units -1", counted, "", "-1", "-1", {"d"}},
      {"units not a number", counted, "", "x", "-1", {"c", "d"}},
      {"price 30", priced, "", "10", "30", {"d", "e"}},
      {"price -1", priced, "", "10", "-1", {"a", "b", "c", "d", "e"}},
      {"price -2", priced, "", "10", "-2", {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kept(c.rows, c.words, c.units, c.price), c.kept);
  }
}

TEST_F(FilterTest, LogsTheCountAfterEachFilter) {
  window->SetControlText("编辑框4", "");
  // Each filter takes one row, so the counts fall 3, 2, 1: the word removes row 1, 20 units exceed
  // 10 in row 2, and price 1 is under 30 in row 3.
  Kept({Row("1", "钢化膜", "1", "99"), Row("2", "b", "20", "99"), Row("3", "c", "1", "1"), Row("4", "d", "1", "99")},
       "钢化膜", "10", "30");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"关键词筛选开始。。。", "关键词筛选完成。。。剩余3", "过滤词：钢化膜 1",
                                                  "数量筛选开始。。。", "数量筛选完成。。。剩余2", "价格筛选开始。。。",
                                                  "价格筛选完成。。。剩余1"}));
}

TEST_F(FilterTest, TheWordLineCountsEachRowForTheFirstWordThatMatches) {
  // Row 1 holds both words and is counted once, for whichever comes first in the box: 手机壳 first
  // gives 2 and 2, 钢化膜 first gives 3 and 1.
  const std::vector<TableRow> rows = {Row("1", "手机壳钢化膜套装"), Row("2", "钢化膜"), Row("3", "手机壳"),
                                      Row("4", "钢化膜"), Row("5", "充电线"), Row("6", "")};
  const struct {
    const char* words;
    const char* line;  // "" when no line is expected
  } cases[] = {
      {"手机壳 钢化膜", "过滤词：手机壳 2，钢化膜 2"},
      {"钢化膜 手机壳", "过滤词：钢化膜 3，手机壳 1"},
      {"耳机 钢化膜 手机壳 耳机", "过滤词：钢化膜 3，手机壳 1"},  // a word that removes nothing is left out
      {"耳机", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    window->SetControlText("编辑框4", "");
    // These limits let every row through, so only the words decide what is removed.
    Kept(rows, c.words, "1000", "-1");
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("关键词筛选完成", 0), 0u);
    // The word line sits between the end of the word filter and the start of the units filter.
    // Without one, the units filter's start line moves up to this place.
    EXPECT_EQ(lines[2], *c.line ? c.line : "数量筛选开始。。。");
  }
}

TEST_F(FilterTest, TheHiddenButtonRunsTheWordsAloneAndLogsOnlyTheirLine) {
  window->ClearTable();
  AppendRows({Row("1", "钢化膜", "99", "1"), Row("2", "b", "99", "1")});
  window->SetControlText("编辑框2", Gbk("钢化膜"));
  window->SetControlText("编辑框4", "");
  Click("按钮6");
  EXPECT_EQ(Column(5), (std::vector<std::string>{"b"}));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"过滤词：钢化膜 1"}));
  // The log is not cleared between the clicks, so an unchanged single line proves that the second
  // click wrote nothing.
  Click("按钮6");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"过滤词：钢化膜 1"}));  // nothing removed: no line
}

TEST_F(FilterTest, AKeepWordSavesARowFromTheFilterWordsButNotFromTheLimits) {
  // With 苹果 as keep word, rows 1, 5 and 6 are saved from a filter word, hence the count of 3. Row
  // 2 needed no saving, and row 5 still counts although its 50 units remove it afterwards.
  const std::vector<TableRow> rows = {Row("1", "苹果手机壳", "1", "99"),   // keep word and filter word
                                      Row("2", "苹果汁", "1", "99"),       // keep word only
                                      Row("3", "华为手机壳", "1", "99"),   // filter word only
                                      Row("4", "充电线", "1", "99"),       // neither
                                      Row("5", "苹果钢化膜", "50", "99"),  // kept from the words, not the units
                                      Row("6", "苹果钢化膜", "1", "99")};
  const struct {
    const char* keep;
    std::vector<std::string> kept;
    const char* keepLine;  // "" when no line is expected
  } cases[] = {
      {"苹果", {"苹果手机壳", "苹果汁", "充电线", "苹果钢化膜"}, "保留词：苹果 3"},
      {"", {"苹果汁", "充电线"}, ""},
      {"梨  苹果 ", {"苹果手机壳", "苹果汁", "充电线", "苹果钢化膜"}, "保留词：苹果 3"},  // empty pieces keep nothing
      {"汁", {"苹果汁", "充电线"}, ""},  // it saved nothing from a filter word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    // Kept leaves this box alone, so the keep words must be set before it runs the filters.
    window->SetControlText("编辑框9", Gbk(c.keep));
    window->SetControlText("编辑框4", "");
    EXPECT_EQ(Kept(rows, "手机壳 钢化膜", "10", "-1"), c.kept);
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    // Row 3 is removed in every case, so the filter word line is always present and the keep line,
    // if there is one, comes right after it.
    EXPECT_EQ(lines[2].rfind("过滤词：", 0), 0u);
    EXPECT_EQ(lines[3], *c.keepLine ? c.keepLine : "数量筛选开始。。。");
  }
}

}  // namespace
}  // namespace bexol::testing
