// The pure readings of the trial workflow: page count, prices, ids in answers, apply answers.
#include <gtest/gtest.h>

#include "text/convert.h"
#include "trial/activity_collector.h"
#include "trial/page_count.h"
#include "trial/trial_requests.h"

namespace bexol {
namespace {

TEST(PageCountOfPage, ReadsTheNumberBetweenTheMarkers) {
  const struct {
    const char* page;
    int count;
  } cases[] = {
      {"<div><em>共<b>12</b>页</em>", 12},
      {"x<em>共<b>７</b>页", 7},  // full-width digits count
      {"<em>共<b>3.9</b>页", 3},
      {"</b>页 then <em>共<b>12</b>页", 0},  // the end marker's first occurrence comes first
      {"<em>共<b></b>页", 0},
      {"<em>共<b>abc</b>页", 0},
      {"<em>共<b>12", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(PageCountOfPage(Gbk(c.page)), c.count);
  }
}

TEST(PricesForEntries, FollowTheSkuTheAnswerNamesAndSkipItemsWithoutATag) {
  const std::vector<std::string> entries = {"J_11", "", "J_33"};
  // Named in another order than asked: each price goes to its own SKU.
  EXPECT_EQ(PricesForEntries(entries, R"({"id":"J_33","p":"3.00"},{"id":"J_11","p":"1.00"})"),
            (std::vector<std::string>{"1.00", "", "3.00"}));
  // A SKU the answer leaves out keeps an empty price.
  EXPECT_EQ(PricesForEntries(entries, R"({"id":"J_11","p":"1.00"})"), (std::vector<std::string>{"1.00", "", ""}));
  // No SKU named: by position over the items that were asked for.
  EXPECT_EQ(PricesForEntries(entries, R"({"p":"1.00"},{"p":"3.00"},{"p":"9.00"})"),
            (std::vector<std::string>{"1.00", "", "3.00"}));
  EXPECT_EQ(PricesForEntries(entries, R"({"p":"1.00"})"), (std::vector<std::string>{"1.00", "", ""}));
  EXPECT_EQ(PricesForEntries(entries, ""), (std::vector<std::string>{"", "", ""}));
}

TEST(IdStandsIn, OnlyAWholeNumberCounts) {
  const std::string answer = R"({"data":[{"activityId":41234,"applied":true},{"activityId":7}]})";
  const struct {
    const char* id;
    bool found;
  } cases[] = {{"41234", true}, {"7", true}, {"123", false}, {"1234", false}, {"4123", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IdStandsIn(answer, c.id), c.found);
  }
  EXPECT_FALSE(IdStandsIn("", "7"));
}

TEST(IsApplySuccess, OnlyTheJsonSuccessMemberCounts) {
  const struct {
    const char* answer;
    bool success;
  } cases[] = {
      {R"({"success":true,"code":"APPLY_OK","message":"申请成功！"})", true},
      {R"({"success":false,"code":"X","message":"true love"})", false},
      {R"({"success":"true"})", false},
      {R"(<html><script>var ok = true;</script></html>)", false},
      {R"([{"success":true}])", false},
      {"TRUE", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(IsApplySuccess(Gbk(c.answer)), c.success);
  }
}

TEST(AppliedStatePath, EncodesEachIdAndAlwaysCarriesTwentyEntries) {
  std::vector<std::string> ids(20);
  EXPECT_EQ(AppliedStatePath(ids), "/user/getApplyStateByActivityIds?activityIds=" + std::string(19, ','));
  ids[0] = "12&x=1";
  ids[1] = Gbk("已申请");
  EXPECT_EQ(AppliedStatePath(ids), "/user/getApplyStateByActivityIds?activityIds=12%26x%3D1,%E5%B7%B2%E7%94%B3%E8%AF%B7" +
                                       std::string(18, ','));
}

}  // namespace
}  // namespace bexol
