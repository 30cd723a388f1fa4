// The my-trials collector: readable end times, the page parser, and a logged-in run
// against the demo shop.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>

#include "collector_fixture.h"
#include "collectors/my_trials_collector.h"
#include "collectors/trial_time.h"
#include "text/convert.h"
#include "support/time_zone.h"

namespace bexol::testing {
namespace {

TEST(FormatTrialTime, MillisecondStampsReadAsTheScriptEngineDoes) {
  testsupport::FixedZone zone("Asia/Shanghai");
  // 14 April 2018, 02:00 UTC.
  EXPECT_EQ(ScriptDateText("1523671200000"), "Sat Apr 14 10:00:00 UTC+0800 2018");
  // The stamp is read as a script number: blanks around it are dropped, 0x1 is 1 ms after the
  // epoch, 08:00:00 in Shanghai, and -1000 is one second before it. Text that is no number,
  // infinity and values past 8640000000000000 ms give an empty result.
  const struct {
    const char* stamp;
    const char* text;
  } cases[] = {
      {"1523671200000", "2018-4-14 10:00:00"},
      {"1522540800123", "2018-4-1 08:00:00"},  // no leading zeros in month and day
      {"  1523671200000 ", "2018-4-14 10:00:00"},
      {"0x1", "1970-1-1 08:00:00"},
      {"-1000", "1970-1-1 07:59:59"},
      {"8640000000000001", ""},  // beyond the engine's dates
      {"12345abc67890", ""},
      {"Infinity", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(FormatTrialTime(c.stamp, true), c.text);
    EXPECT_EQ(FormatTrialTime(c.stamp, false), c.text) << "the 12-hour form is only for 10-character stamps";
  }
  // This zone takes over while the first is still in scope: the same stamp now reads 8 hours
  // earlier.
  testsupport::FixedZone utc("UTC0");
  EXPECT_EQ(ScriptDateText("1523671200000"), "Sat Apr 14 02:00:00 UTC 2018");
  EXPECT_EQ(FormatTrialTime("1523671200000", true), "2018-4-14 02:00:00");
}

TEST(FormatTrialTime, SecondStampsCountFromEightOClockWithoutAZone) {
  testsupport::FixedZone zone("America/New_York");  // the zone plays no part
  // 1523671200 is 02:00 UTC, and 8 hours are added whatever the zone; New York time would be 22:00
  // on the 13th.
  EXPECT_EQ(FormatTrialTime("1523671200", true), "2018-4-14 10:00:00");
  EXPECT_EQ(FormatTrialTime("1523685600", true), "2018-4-14 14:00:00");
  EXPECT_EQ(FormatTrialTime("1523685600", false), "2018-4-14 02:00:00");  // no AM or PM marker
  EXPECT_EQ(FormatTrialTime("1522800000", false), "2018-4-04 08:00:00");  // "dd" pads the day
  // Leading zeros keep the stamp at 10 characters, the length that marks it as seconds. 43200 s is
  // 12:00 plus 8 hours; 57600 s is 16:00 plus 8, so the date moves on to the 2nd.
  EXPECT_EQ(FormatTrialTime("0000043200", false), "1970-1-01 08:00:00");  // 20:00 in the 12-hour form
  EXPECT_EQ(FormatTrialTime("0000057600", false), "1970-1-02 12:00:00");  // midnight shows as 12
}

TEST(FormatTrialTime, DateTextsWithOtherMonthNamesKeepThem) {
  // The year is the sixth word, after the zone. Without a zone there are only five words and the
  // result is empty; words after the year are ignored.
  EXPECT_EQ(TrialTimeFromDateText("Sat Apr 14 10:00:00 UTC+0800 2018"), "2018-4-14 10:00:00");
  EXPECT_EQ(TrialTimeFromDateText("Sat Avr 14 10:00:00 UTC+0800 2018"), "2018-Avr-14 10:00:00");
  EXPECT_EQ(TrialTimeFromDateText("Sat Dec 1 10:00:00 UTC 2018 extra"), "2018-12-1 10:00:00");
  EXPECT_EQ(TrialTimeFromDateText("Sat Apr 14 10:00:00 2018"), "");
  EXPECT_EQ(TrialTimeFromDateText("NaN"), "");
}

TEST(FormatSystemTime, HonoursThePicturesAndTheForceFlag) {
  std::tm t{};
  t.tm_year = 2018 - 1900;
  // tm_mon counts from 0, so 3 is April. Hour 0 tells the clocks apart: hh gives 12, or 00 when
  // the flag forces 24 hours, and HH gives 00 without the flag.
  t.tm_mon = 3;
  t.tm_mday = 4;
  t.tm_hour = 0;
  t.tm_min = 5;
  t.tm_sec = 9;
  EXPECT_EQ(FormatSystemTime(t, "yyyy-M-dd ", "hh:mm:ss", false), "2018-4-04 12:05:09");
  EXPECT_EQ(FormatSystemTime(t, "yyyy-M-dd ", "hh:mm:ss", true), "2018-4-04 00:05:09");
  EXPECT_EQ(FormatSystemTime(t, "yy", "HH:mm:ss", false), "00:05:09");  // a picture under 3 characters is left out
  t.tm_year = 1600 - 1900;
  // A year out of range empties the whole result, the time included.
  EXPECT_EQ(FormatSystemTime(t, "yyyy-M-dd ", "HH:mm:ss", false), "");
}

// "yyyy-M-d HH:mm:ss" with one or two digits for month and day.
bool IsReadableTime(const std::string& text) {
  // Both lambdas move this position on, and && runs them from left to right and stops at the first
  // miss. In 2018-4-14 the month may take two digits but stops at the dash after 4. The final
  // comparison with the size refuses anything after the seconds.
  size_t at = 0;
  const auto digits = [&](size_t least, size_t most) {
    size_t n = 0;
    while (at < text.size() && n < most && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++n;
    return n >= least;
  };
  const auto literal = [&](char c) { return at < text.size() && text[at++] == c; };
  return digits(4, 4) && literal('-') && digits(1, 2) && literal('-') && digits(1, 2) && literal(' ') && digits(2, 2) &&
         literal(':') && digits(2, 2) && literal(':') && digits(2, 2) && at == text.size();
}

const char* kItem =
    "<div class=\"list-detail-item\" activity_id=\"%s\" start_time=\"1523066400000\" end_time=\"1523671200000\">\n"
    "<div class=\"p-name\"><a href=\"/%s.html\">好物 %s</a></div>\n"
    "<div class=\"p-price \">京东价：<span class=\"J-p-77\">￥9.90</span></div>\n"
    "<div class=\"t1\">试用份数：<b>3</b>份</div>\n</div>\n";

std::string Item(const std::string& id) {
  std::string text = kItem;
  // Each pass searches from the start again, so the loop ends only because the id itself holds no
  // %s.
  for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, id);
  return text;
}

TEST(MyTrialRows, FillsTheColumnsInThePagesOrder) {
  testsupport::FixedZone zone("Asia/Shanghai");
  const std::vector<TableRow> rows = MyTrialRows(Utf8ToGbk("<div class=\"list-bd\">" + Item("301") + Item("302") + "</div>"));
  ASSERT_EQ(rows.size(), 2u);
  // The end time appears twice, raw and as local time, hence the fixed zone. Column 7 holds the
  // class of the price's span, J-p-77, not the price.
  const TableRow first = {"", "301", "1523066400000", "1523671200000", "2018-4-14 10:00:00", Gbk("好物 301"), "3",
                          "J-p-77", "", "301"};
  EXPECT_EQ(rows[0], first);
  EXPECT_EQ(rows[1][1], "302");
  EXPECT_TRUE(MyTrialRows(Utf8ToGbk("<div class=\"login-tip\">请登录</div>")).empty());
}

TEST(CollectMyTrials, ReadsALoggedInUsersTrials) {
  demoshop::ShopOptions options;
  options.captchaCode = "AB23";
  // These 23 and the one applied for below make the 24 rows expected.
  options.history = 23;
  ShopRun run(options);
  ASSERT_TRUE(run.shop);
  const int trialPort = run.shop->Addresses().trial;
  const std::string cookies = demoshop::testing::LogIn(*run.shop);
  ASSERT_FALSE(cookies.empty());
  // Apply for one open activity, so the list holds the history and this one.
  const std::string openId = demoshop::testing::PageReader::Attribute(
      demoshop::testing::AllByClass(demoshop::testing::Get(trialPort, "/activity/getActivityList?page=1").body, "li", "item").at(0),
      "activity_id");
  ASSERT_NE(demoshop::testing::Get(trialPort, "/migrate/apply?activityId=" + openId + "&source=0", cookies).body.find("true"),
            std::string::npos);
  // The application was sent with these same cookies, so the collector reads that user's list and
  // must find the new trial in it.
  run.context->Cookies().ReplaceWith(cookies);

  CollectMyTrials(*run.context, run.desk);

  const std::vector<TableRow> rows = run.desk.Rows();
  ASSERT_EQ(rows.size(), 24u);
  bool sawApplied = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TableRow& row = rows[i];
    EXPECT_EQ(row[0], std::to_string(i + 1));
    EXPECT_EQ(row[1], row[9]);
    EXPECT_EQ(row[3].size(), 13u);
    EXPECT_TRUE(IsReadableTime(row[4])) << row[4];
    // No zone is fixed in this test: the cell is compared with the formatter's own result for
    // column 3, so it holds on a machine in any zone.
    EXPECT_EQ(row[4], FormatTrialTime(row[3]));
    EXPECT_FALSE(row[5].empty());
    EXPECT_FALSE(row[6].empty());
    EXPECT_TRUE(row[7].starts_with("J-p-")) << row[7];
    EXPECT_EQ(row[8], "");
    sawApplied = sawApplied || row[1] == openId;
  }
  EXPECT_TRUE(sawApplied);
  EXPECT_EQ(run.desk.FittedColumns(), (std::vector<int>{1, 3, 4, 6}));
  EXPECT_TRUE(run.desk.Log().ends_with(Gbk("载入完成，24\r\n")));
  // The session survives the merges of a hundred answers.
  EXPECT_NE(run.context->Cookies().Text().find(cookies.substr(0, cookies.find(';'))), std::string::npos);
}

TEST(CollectMyTrials, WithoutALoginAddsNoRowsAndSaysTheLoginIsLost) {
  ShopRun run(demoshop::ShopOptions{});
  ASSERT_TRUE(run.shop);
  // The shop sends a request without a session to the login page.
  CollectMyTrials(*run.context, run.desk);
  EXPECT_TRUE(run.desk.Rows().empty());
  // The lost login is reported after the count, which tells this empty list from that of a user
  // without trials.
  EXPECT_TRUE(run.desk.Log().ends_with(Gbk("载入完成，0\r\n登录已失效，请重新登录\r\n")));
  EXPECT_TRUE(run.context->LoginLost());
  EXPECT_TRUE(run.desk.IsEnabled("按钮1"));
}

}  // namespace
}  // namespace bexol::testing
