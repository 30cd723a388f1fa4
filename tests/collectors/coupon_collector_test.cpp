// The coupon collector: the page parser, the mended minimum spend and ratio, whole runs
// against a scripted coupon site and the demo shop.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "collector_fixture.h"
#include "collectors/coupon_collector.h"
#include "support/loopback_server.h"
#include "text/convert.h"

namespace bexol::testing {
namespace {

// The class attribute ends in a space before its closing quote, and the parser depends on it: a
// block without that space is not taken as a coupon, as the missing-fields test shows. The text is
// UTF-8, so tests that parse it directly convert it to GBK first.
std::string CouponMarkup(const std::string& face, const std::string& spend, const std::string& restriction) {
  return "<div class=\"quan-item quan-d-item quan-item-acoupon \">\n<div class=\"typ-txt\">东券</div>\n"
         "<div class=\"q-price\"><strong class=\"num\">" + face + "</strong></div>\n"
         "<span class=\"ftx-06\">" + spend + "</span>\n<span class=\"superimposed\">可与店铺券叠加</span>\n"
         "<p>" + restriction + "</p>\n</div>\n";
}

// Three coupons: 20 off 199, 5 off 99.5, and one without a minimum spend.
const std::string kThreeCoupons = "<html><body><div class=\"quan-bd\">\n" +
                                  CouponMarkup("20", "满199元可用", "全品类通用") +
                                  CouponMarkup("5", "满99.5元可用", "仅可购买图书") +
                                  CouponMarkup("10", "无门槛使用", "仅可购买生鲜") + "</div></body></html>";

// A point stays only with a digit on both sides and no point kept before it. So 1.2.3 gives 1.23,
// while both points in 满.5元 可用5. go and leave 55. A comma is dropped without ending the number,
// and full-width digits do not count as digits.
TEST(KeepDigits, KeepsTheDigitsAndOneDecimalPointBetweenDigits) {
  const struct {
    const char* text;
    const char* digits;
  } cases[] = {
      {"满199元可用", "199"}, {"满99.5元可用", "99.5"}, {"无门槛使用", ""},  {"满1,299.50元", "1299.50"},
      {"1.2.3", "1.23"},      {"满.5元 可用5.", "55"},  {"９９", ""},        {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KeepDigits(Gbk(c.text)), c.digits);
  }
}

TEST(CouponRows, FillsTheColumnsInThePagesOrder) {
  const std::string address = "http://coupons.test/coupons.html?page=7";
  const std::vector<TableRow> rows = CouponRows(Utf8ToGbk(kThreeCoupons), address);
  ASSERT_EQ(rows.size(), 3u);
  // The difference is 199 - 20 = 179 and the ratio 20 / 199, written with 13 significant digits.
  // The first cell is empty because the row number is only filled in by the collector's run.
  const TableRow first = {"", "20", Gbk("东券"), "199", Gbk("可与店铺券叠加"), Gbk("全品类通用"), "179", "0.1005025125628",
                          "", address};
  EXPECT_EQ(rows[0], first);
  // 99.5 is read as 99.5, not 995.
  EXPECT_EQ(rows[1][3], "99.5");
  // 99.5 - 5 = 94.5; the ratio 5 / 99.5 again has 13 significant digits, counted after the leading
  // zeros.
  EXPECT_EQ(rows[1][6], "94.5");
  EXPECT_EQ(rows[1][7], "0.05025125628141");
  // No minimum spend: the difference is negative and the ratio stays empty (never inf or nan).
  EXPECT_EQ(rows[2][3], "");
  // An empty minimum spend counts as 0 in the subtraction, 0 - 10 = -10, but is not divided by.
  EXPECT_EQ(rows[2][6], "-10");
  EXPECT_EQ(rows[2][7], "");
  for (const TableRow& row : rows) EXPECT_EQ(row[8], "");
}

TEST(CouponRows, MissingFieldsGiveEmptyCells) {
  // The first block has only a face value; the second lacks the space at the end of its class and
  // yields no row.
  const std::string page = "<div class=\"quan-item quan-d-item quan-item-acoupon \"><strong class=\"num\">8</strong></div>"
                           "<div class=\"quan-item quan-d-item quan-item-acoupon\">not the class</div>";
  const std::vector<TableRow> rows = CouponRows(page, "a");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "8");
  for (int c : {2, 3, 4, 5, 7, 8}) EXPECT_EQ(rows[0][static_cast<size_t>(c)], "") << c;
  EXPECT_EQ(rows[0][6], "-8");
}

// Every one of the 100 pages answers with the same three coupons: each page's rows stand
// together and in order, numbered on through the run.
TEST(CollectCoupons, HundredPagesOfThreeCouponsStayTogether) {
  testsupport::LoopbackServer site;
  ASSERT_TRUE(site.Started());
  site.SetDefault(testsupport::ScriptedAnswer::Ok(kThreeCoupons, "Content-Type: text/html; charset=utf-8\r\n"));
  testsupport::TempDir settings;
  // The port is known only once the server runs, and the file must be there before MakeContext
  // loads the settings.
  settings.Write("bexol-site.ini", "[site]\ncoupon=127.0.0.1:" + std::to_string(site.Port()) + "\n");
  auto context = ShopRun::MakeContext(settings);
  testsupport::MemoryDesk desk;

  CollectCoupons(*context, desk);

  const std::vector<TableRow> rows = desk.Rows();
  ASSERT_EQ(rows.size(), 300u);
  std::set<std::string> pages;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], std::to_string(i + 1));
    // Rounds down to the first row of the page: i = 7 gives 7 - 1 = 6, so rows 6 to 8 must share
    // one address. The order of the pages themselves is left open; the set only proves that 100
    // different ones came.
    const size_t first = i - i % 3;
    EXPECT_EQ(rows[i][9], rows[first][9]) << "a page's rows stay together";
    const char* const faces[] = {"20", "5", "10"};
    EXPECT_EQ(rows[i][1], faces[i % 3]);
    pages.insert(rows[i][9]);
  }
  EXPECT_EQ(pages.size(), 100u);
  EXPECT_TRUE(pages.count("http://127.0.0.1:" + std::to_string(site.Port()) + "/coupons.html?page=100"));
  EXPECT_EQ(desk.Log(), Gbk("采集开始。。。\r\n采集完成。。。载入中。。。\r\n载入完成，300\r\n"));
  EXPECT_EQ(desk.Progress(), 100);  // every page ended: the bar is full
  EXPECT_EQ(desk.ProgressMaximum(), 100);
  EXPECT_EQ(desk.FittedColumns(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  const std::vector<std::string> enabling = desk.EnableHistory();
  // front() and back() are undefined on an empty vector, so the test stops here if no control was
  // switched.
  ASSERT_FALSE(enabling.empty());
  EXPECT_EQ(enabling.front(), "读数据按钮=0");
  EXPECT_EQ(enabling.back(), "读数据按钮=1");
  // The coupon site is read without cookies.
  for (const std::string& request : site.Requests()) EXPECT_EQ(request.find("Cookie:"), std::string::npos);
}

TEST(CollectCoupons, ReadsTheDemoShopsCoupons) {
  demoshop::ShopOptions options;
  options.couponPages = 2;
  ShopRun run(options);
  ASSERT_TRUE(run.shop);
  CollectCoupons(*run.context, run.desk);

  const std::vector<TableRow> rows = run.desk.Rows();
  ASSERT_EQ(rows.size(), 24u);
  std::map<std::string, int> perPage;
  for (const TableRow& row : rows) {
    ++perPage[row[9]];
    EXPECT_FALSE(row[1].empty());
    // 满N元可用 gives N; 无门槛使用 gives nothing and no ratio.
    EXPECT_TRUE(row[3].empty() || row[3].find_first_not_of("0123456789") == std::string::npos) << row[3];
    // Both cells are empty or both are filled: there is a ratio exactly when there is a minimum
    // spend.
    EXPECT_EQ(row[7].empty(), row[3].empty());
    EXPECT_EQ(row[8], "");
  }
  EXPECT_EQ(perPage.size(), 2u);
  EXPECT_TRUE(run.desk.Log().ends_with(Gbk("载入完成，24\r\n")));
}

TEST(CollectCoupons, NoCouponPagesEndWithZero) {
  demoshop::ShopOptions options;
  options.couponPages = 0;
  ShopRun run(options);
  ASSERT_TRUE(run.shop);
  CollectCoupons(*run.context, run.desk);
  // A run without rows still writes all three log lines, with 0 as the count.
  EXPECT_TRUE(run.desk.Rows().empty());
  EXPECT_EQ(run.desk.Log(), Gbk("采集开始。。。\r\n采集完成。。。载入中。。。\r\n载入完成，0\r\n"));
}

}  // namespace
}  // namespace bexol::testing
