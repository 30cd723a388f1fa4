// One way of counting a period: every application falls into one part, the parts add up to
// what was sent, days are the shop's days, and wins and passes are counted beside them.
#include <gtest/gtest.h>

#include "context/period_summary.h"
#include "history/history_store.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace bexol::history {
namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int kZone = 8 * 3600;
// 2026-12-16 00:00 at UTC+8, in UTC ms.
constexpr int64_t kDay = 1797379200000 - int64_t{kZone} * 1000;

// Ids start from 1000, so number 2 becomes "1002", the id a win must carry to match that
// application.
ApplicationRecord Sent(int n, int64_t at, HistoryVerdict verdict) {
  ApplicationRecord a;
  a.activityId = std::to_string(1000 + n);
  a.name = Gbk("保温杯");
  a.sentAtMs = at;
  a.verdict = verdict;
  return a;
}

// `store` is declared after `dir` and so is destroyed first, which closes the database before the
// folder object goes. When an ASSERT in SetUp fails, gtest skips the test body, so tests use
// `store` without checking it.
class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenOutcome opened = HistoryStore::Open(HistoryPath(dir.Path().string()), OpenMode::Write);
    ASSERT_TRUE(opened.store) << opened.error;
    store = std::move(opened.store);
  }
  void Record(const std::vector<std::pair<HistoryVerdict, int64_t>>& sent) {
    int n = 0;
    for (const auto& [verdict, at] : sent) ASSERT_TRUE(store->RecordApplication(0, Sent(++n, at, verdict)));
  }
  testsupport::TempDir dir;
  std::unique_ptr<HistoryStore> store;
};

TEST_F(SummaryTest, EveryMixOfVerdictsAddsUpToWhatWasSent) {
  using V = HistoryVerdict;
  struct Case {
    const char* name;
    std::vector<V> verdicts;
    const char* line;
  };
  const Case cases[] = {
      {"nothing", {}, "申请 0"},
      {"all kinds", {V::Success, V::Success, V::Refused, V::Throttled, V::DailyCap, V::NotLoggedIn, V::NoAnswer},
       "申请 7：成功 2，拒绝 1，受限 1，上限 1，未登录 1，无回答 1"},
      {"a lost login only", {V::NotLoggedIn}, "申请 1：未登录 1"},
      {"the cap after refusals", {V::Refused, V::Refused, V::DailyCap}, "申请 3：拒绝 2，上限 1"},
  };
  // `at` runs on through the cases, so each has its own stretch of time and fresh ids in the one
  // store. The end of a range is left out: "all kinds" takes kDay to kDay + 6 and is asked as kDay
  // to kDay + 7, where the next case starts. The case with nothing asks for an empty range. Parts
  // that are zero do not appear in the line.
  int64_t at = kDay;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t from = at;
    for (V v : c.verdicts) {
      ASSERT_TRUE(store->RecordApplication(0, Sent(static_cast<int>(at - kDay), at, v)));
      ++at;
    }
    const PeriodSummary s = store->Summary(from, at);
    EXPECT_EQ(s.sent, static_cast<int>(c.verdicts.size()));
    EXPECT_EQ(s.PartsTotal(), s.sent);
    EXPECT_EQ(SummaryLine(s), c.line);
  }
}

TEST_F(SummaryTest, AVerdictOfANewerProgramStillCountsInOnePart) {
  PeriodSummary s;
  s.AddVerdict(0, 2);
  // No verdict has the number 42 here; it is counted as refused, so the parts still add up to 3.
  // Verdict 0 goes to another part, or `refused` would be 3.
  s.AddVerdict(42, 1);
  EXPECT_EQ(s.sent, 3);
  EXPECT_EQ(s.PartsTotal(), 3);
  EXPECT_EQ(s.refused, 1);
}

TEST_F(SummaryTest, DaysAreTheShopsDaysEachPresentWithItsCapWinsAndPasses) {
  using V = HistoryVerdict;
  // 23:59 and 00:01 shop time fall on two days, though both are the same UTC date.
  Record({{V::Success, kDay + kDayMs - 60000}, {V::DailyCap, kDay + kDayMs + 60000}, {V::Success, kDay + kDayMs + 120000}});
  WonTrial win;
  win.activityId = "77";
  win.name = Gbk("手环");
  // 01:00 on the second day, so the win belongs to days[2]. In that day's line it stands after the
  // semicolon, outside the 2 sent.
  win.firstSeenMs = kDay + kDayMs + 3600000;
  int64_t reading = 0;
  ASSERT_TRUE(store->ClaimWinReading(win.firstSeenMs, 1, &reading));
  ASSERT_TRUE(store->FinishWinReading(reading, true, {win}, win.firstSeenMs));
  // The pass is begun but not ended, and still counts for the day it started on.
  ASSERT_GT(store->BeginPass(kDay + 1000), 0);

  // Three days are asked for and three come back, oldest first. The first has no records but is
  // present with zeros, so a caller can go by position.
  const std::vector<PeriodSummary> days = store->DailySummaries(kDay - kDayMs, kDay + 2 * kDayMs, kZone);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].fromMs, kDay - kDayMs);
  EXPECT_EQ(days[0].sent, 0);
  EXPECT_EQ(days[1].fromMs, kDay);
  EXPECT_EQ(days[1].successes, 1);
  EXPECT_EQ(days[1].passes, 1);
  EXPECT_FALSE(days[1].capMetAtMs);
  EXPECT_EQ(days[2].sent, 2);
  EXPECT_EQ(days[2].cap, 1);
  EXPECT_EQ(days[2].capMetAtMs, kDay + kDayMs + 60000);
  EXPECT_EQ(days[2].wins, 1);
  EXPECT_EQ(SummaryLine(days[2]), "申请 2：成功 1，上限 1；中选 1");
}

TEST_F(SummaryTest, AWonApplicationIsMarkedAndTheWonOnesCanBeChosenAlone) {
  Record({{HistoryVerdict::Success, kDay}, {HistoryVerdict::Success, kDay + 1}, {HistoryVerdict::Refused, kDay + 2}});
  WonTrial win;
  // A win is matched to its application by activity id, not by time: it was first seen a day after
  // the application went out. The filter for won ones holds for the page and the count alike.
  win.activityId = "1002";  // the second application's trial
  win.firstSeenMs = kDay + kDayMs;
  int64_t reading = 0;
  ASSERT_TRUE(store->ClaimWinReading(win.firstSeenMs, 1, &reading));
  ASSERT_TRUE(store->FinishWinReading(reading, true, {win}, win.firstSeenMs));

  ApplicationQuery all;
  std::vector<std::string> marked;
  for (const StoredApplication& a : store->Applications(all)) marked.push_back(a.activityId + (a.won ? "*" : ""));
  EXPECT_EQ(marked, (std::vector<std::string>{"1003", "1002*", "1001"}));
  ApplicationQuery won;
  won.onlyWon = true;
  ASSERT_EQ(store->Applications(won).size(), 1u);
  EXPECT_EQ(store->CountApplications(won), 1);
}

}  // namespace
}  // namespace bexol::history
