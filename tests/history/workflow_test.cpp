// The workflow's use of the history, with an in-memory desk: the order that spends the
// day's budget, what an answer teaches about an id, known rows, the day spent, and writes
// that fail without stopping anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "context/context.h"
#include "desk/control_names.h"
#include "history/history_store.h"
#include "support/loopback_server.h"
#include "support/memory_desk.h"
#include "support/temp_dir.h"
#include "text/convert.h"
#include "trial/apply_order.h"
#include "trial/day_budget.h"
#include "trial/history_hooks.h"
#include "trial/trial_requests.h"
#include "trial/wins.h"

namespace bexol {
namespace {

constexpr int64_t kHourMs = 3600 * 1000;
// At 08:00 shop time, nine hours earlier is 23:00 of the day before, which the tests below use for
// "yesterday".
constexpr int64_t kNow = 1797379200000;  // 2026-12-16 08:00 at UTC+8

// Rows are reordered when there are more of them than a budget of 0 or more allows; -1 means no
// limit. Those ending within 24 hours come first, then the rest, each group from dear to cheap. In
// "around the 24-hour line" the row at exactly 24 hours counts as soon and the one that ended an
// hour ago does not: 1 (100) and 2 (50), then 3 (900) and 0 (500). When the table order is kept,
// endingSoon is 0 even if a row ends in an hour.
TEST(ApplyOrderTest, SpendsTheBudgetOnSoonEndingThenDearRows) {
  const auto soon = [](int64_t hours) { return std::optional<int64_t>(kNow + hours * kHourMs); };
  const std::optional<int64_t> none;
  const struct Case {
    const char* what;
    std::vector<OrderRow> rows;
    int budget;
    std::vector<size_t> order;
    int endingSoon;
  } cases[] = {
      {"everything fits: table order", {{soon(1), 100}, {soon(50), 900}}, 2, {0, 1}, 0},
      {"no limit: table order", {{soon(50), 1}, {soon(1), 900}}, -1, {0, 1}, 0},
      {"budget 0: still ordered", {{soon(50), 100}, {soon(1), 100}}, 0, {1, 0}, 1},
      {"around the 24-hour line",
       {{soon(25), 500}, {std::optional<int64_t>(kNow + 24 * kHourMs), 100}, {soon(23), 50}, {soon(-1), 900}},
       1,
       {1, 2, 3, 0},
       2},
      {"missing prices go last within their group",
       {{soon(2), none}, {soon(3), 100}, {none, none}, {none, 300}},
       1,
       {1, 0, 3, 2},
       2},
      {"ties keep table order", {{soon(30), 200}, {soon(30), 300}, {soon(40), 200}, {soon(2), 200}}, 2, {3, 1, 0, 2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ApplyOrderChoice choice = ChooseApplyOrder(c.rows, kNow, c.budget);
    EXPECT_EQ(choice.order, c.order);
    EXPECT_EQ(choice.reordered, c.budget >= 0 && c.rows.size() > static_cast<size_t>(c.budget));
    EXPECT_EQ(choice.endingSoon, c.endingSoon);
  }
}

// An answer's kind as the reader gives it: a refusal with what its words say of the trial.
ApplyAnswerKind KindOf(ApplyVerdict verdict, const char* message) {
  ApplyAnswerKind kind{verdict, Gbk(message)};
  if (verdict == ApplyVerdict::Refused) kind.refusal = ReadRefusalKind(kind.reason);
  return kind;
}

TEST(AnswerMeaningTest, OnlySuccessesAndLastingRefusalsTeachAnything) {
  // A refusal is judged by its words. One that says the trial was applied for before teaches
  // Applied, and one for members alone or for an ended trial teaches RefusedForGood. Other
  // refusals, such as one for lack of stock, stay Unknown, and so do a throttle, the cap and a
  // lost login, which say nothing lasting about the trial.
  const struct Case {
    ApplyVerdict verdict;
    const char* message;
    KnownState known;
  } cases[] = {
      {ApplyVerdict::Success, "申请成功！请耐心等待审核结果", KnownState::Applied},
      {ApplyVerdict::Refused, "您已提交过申请，不能重复申请", KnownState::Applied},
      {ApplyVerdict::Refused, "请勿重复申请", KnownState::Applied},
      {ApplyVerdict::Refused, "该试用仅限会员申请", KnownState::RefusedForGood},
      {ApplyVerdict::Refused, "本活动仅限种草官申请", KnownState::RefusedForGood},
      {ApplyVerdict::Refused, "该活动已结束", KnownState::RefusedForGood},
      {ApplyVerdict::Refused, "库存不足", KnownState::Unknown},
      {ApplyVerdict::Throttled, "操作过于频繁，请稍后再试", KnownState::Unknown},
      {ApplyVerdict::DailyCap, "今日申请次数已达上限", KnownState::Unknown},
      {ApplyVerdict::NotLoggedIn, "您还未登录", KnownState::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(KnownStateOf(KindOf(c.verdict, c.message)), c.known);
  }
  // One digit after the point means tens of cents: "59.9" is 5990, not 5909. Zero, a negative
  // number and empty text all give no price.
  EXPECT_EQ(PriceCentsOf("59.9"), 5990);
  EXPECT_EQ(PriceCentsOf("199"), 19900);
  EXPECT_EQ(PriceCentsOf("-1"), std::nullopt);
  EXPECT_EQ(PriceCentsOf("0"), std::nullopt);
  EXPECT_EQ(PriceCentsOf(""), std::nullopt);
  EXPECT_EQ(PriceCentsOf("1.-5"), std::nullopt);  // a sign is no digit
  // End times are read in seconds or in milliseconds; the 10-digit and the 13-digit form give the
  // same moment.
  EXPECT_EQ(EndTimeMsOf("1797379200"), kNow);
  EXPECT_EQ(EndTimeMsOf("1797379200000"), kNow);
  EXPECT_EQ(EndTimeMsOf("-1"), std::nullopt);
  EXPECT_EQ(DigitsOf("+3"), std::nullopt);
  EXPECT_EQ(PriceText(5990), "59.90");
  EXPECT_EQ(PriceText(5), "0.05");
  EXPECT_EQ(PriceText(std::nullopt), "");
}

// A history whose every write fails, as on a full disk.
class FailingHistory final : public ApplicationHistory {
 public:
  // Reports itself open, so the workflow keeps trying to write instead of going on as if it had no
  // history. That is what lets the test count how often failures are told.
  bool IsOpen() const override { return true; }
  int64_t BeginPass(int64_t) override { return 0; }
  bool EndPass(int64_t, const PassRecord&) override { return false; }
  bool RecordApplication(int64_t, const ApplicationRecord&) override { return false; }
  bool RecordKnown(const std::vector<std::string>&, KnownState, int64_t) override { return false; }
  std::string LastError() const override { return "database or disk is full"; }
  std::unordered_map<std::string, KnownState> KnownStates(const std::vector<std::string>&) override { return {}; }
  int SuccessesBetween(int64_t, int64_t) override { return 0; }
  std::optional<int64_t> CapMetBetween(int64_t, int64_t) override { return std::nullopt; }
  bool ClaimWinReading(int64_t, int64_t, int64_t*) override { return false; }
  bool FinishWinReading(int64_t, bool, const std::vector<WonTrial>&, int64_t) override { return false; }
};

// `context` is built from `dir`, so `dir` must come first. The wall clock reads `wall` through a
// captured `this`: a test moves time by assigning to it, in seconds, while kNow is in
// milliseconds. The steady clock stands still at 0.
class HistoryWorkflowTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  Context context{dir.Path().string()};
  testsupport::MemoryDesk desk;
  std::time_t wall = static_cast<std::time_t>(kNow / 1000);

  void SetUp() override {
    context.SetClocks([] { return int64_t{0}; }, [this] { return wall; });
  }
  int Count(const char* utf8) const {
    // The log holds GBK bytes, so the words are converted before the search. Tests give part of a
    // line where the rest varies, or a whole line with its "\r\n".
    const std::string log = desk.Log();
    const std::string word = Gbk(utf8);
    int n = 0;
    for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) ++n;
    return n;
  }
  void Record(const std::string& id, ApplyVerdict verdict, const char* message, int64_t atMs = kNow) {
    SentApplication sent{200, "", KindOf(verdict, message)};
    // The answer is recorded against a table row, so one is added to get a key. The wall clock is
    // moved before the call, because the record takes its time from there, and put back
    // afterwards. Clearing the table leaves later steps with just the rows they add; the history
    // and the log keep what was written.
    const RowKey key = desk.KeyOfRow(desk.AppendRow({"", id}));
    wall = static_cast<std::time_t>(atMs / 1000);
    RecordApplicationAnswer(context, desk, key, -1, id, sent);
    wall = static_cast<std::time_t>(kNow / 1000);
    desk.ClearTable();
  }
};

TEST_F(HistoryWorkflowTest, KnownRowsAreMarkedOrLeftOutWithoutAsking) {
  OpenHistory(context, desk, "console");
  ASSERT_TRUE(context.History().IsOpen()) << desk.Log();
  Record("11", ApplyVerdict::Success, "申请成功！");
  Record("12", ApplyVerdict::Refused, "该试用仅限会员申请");
  Record("13", ApplyVerdict::Throttled, "操作过于频繁");
  RecordCheckedApplied(context, desk, {"14"});
  // The id stands in the second cell and again in the last. Marking overwrites the second, which
  // is why the check below finds "已申请" there in place of 11 and 14.
  for (const char* id : {"10", "11", "12", "13", "14"}) desk.AppendRow({"", id, "", "", "", Gbk("商品"), "", "", "", id});

  desk.SetChecked(controls::kSkipKnownBox, false);
  EXPECT_EQ(ApplyKnownRows(context, desk).marked, 0);
  desk.SetChecked(controls::kSkipKnownBox, true);
  // With the box ticked, 11 (applied) and 14 (found applied by a check) are marked, and 12
  // (refused for good) leaves the table. 13 was just throttled and 10 is unknown, so both stay as
  // they were.
  const KnownRowsTally tally = ApplyKnownRows(context, desk);
  EXPECT_EQ(tally.marked, 2);
  EXPECT_EQ(tally.skipped, 1);
  std::vector<std::string> ids;
  for (const TableRow& row : desk.Rows()) ids.push_back(row[1]);
  EXPECT_EQ(ids, (std::vector<std::string>{"10", Gbk("已申请"), "13", Gbk("已申请")}));
  EXPECT_EQ(Count("跳过以前被拒：1\r\n"), 1);

  PassReport report;
  // The report line names skipped rows when there are some, and leaves the whole clause out at
  // zero.
  report.skippedKnown = 1;
  EXPECT_NE(PassReportLine(report).find(Gbk("，已申请 0，跳过 1，新申请 0")), std::string::npos);
  report.skippedKnown = 0;
  EXPECT_EQ(PassReportLine(report).find(Gbk("跳过")), std::string::npos);
}

TEST_F(HistoryWorkflowTest, TheCapMetTodayOrTheLimitReachedEndsThePassBeforeItStarts) {
  OpenHistory(context, desk, "window");
  ASSERT_TRUE(context.History().IsOpen());
  desk.SetControlText(controls::kDailyLimitBox, "2");
  Record("1", ApplyVerdict::DailyCap, "今日申请次数已达上限", kNow - 9 * kHourMs);  // yesterday, shop time
  Record("2", ApplyVerdict::Success, "申请成功！", kNow - 9 * kHourMs);
  // The cap and the success recorded so far both belong to 23:00 yesterday, so neither counts
  // against today's limit of 2.
  EXPECT_EQ(TodayIsSpent(context, desk), std::nullopt);
  Record("3", ApplyVerdict::Success, "申请成功！");
  EXPECT_EQ(SuccessesToday(context), 1);
  EXPECT_FALSE(DailyLimitReached(context, desk));
  Record("4", ApplyVerdict::Success, "申请成功！");
  EXPECT_EQ(TodayIsSpent(context, desk), PassEnd::DailyCap);
  EXPECT_EQ(Count("今日已申请 2，已到每日限额\r\n"), 1);
  // A limit of "0" means no limit: the same two successes no longer end the day. The cap answer
  // recorded next does so without any limit.
  desk.SetControlText(controls::kDailyLimitBox, "0");
  EXPECT_EQ(TodayIsSpent(context, desk), std::nullopt);
  Record("5", ApplyVerdict::DailyCap, "今日申请次数已达上限", kNow + kHourMs);
  EXPECT_EQ(TodayIsSpent(context, desk), PassEnd::DailyCap);
  // The line carries a time between these two pieces, so they are looked for one by one.
  EXPECT_EQ(Count("今日已达上限（"), 1);
  EXPECT_EQ(Count(" 记录），明日再试\r\n"), 1);
}

TEST_F(HistoryWorkflowTest, AFailingWriteCostsOneLineAPass) {
  context.SetHistory(std::make_unique<FailingHistory>(), "console");
  // Each round has four writes that fail: beginning the pass, two answers and ending the pass. One
  // line is logged per round, so the second pass tells of it again.
  for (int pass = 0; pass < 2; ++pass) {
    BeginPassRecord(context);
    Record("1", ApplyVerdict::Success, "申请成功！");
    Record("2", ApplyVerdict::Refused, "库存不足");
    EndPassRecord(context, desk, PassReport{}, "loop");
  }
  EXPECT_EQ(Count("记录失败：database or disk is full\r\n"), 2);
}

// The applying of a pass that starts 35 s before the shop's midnight with a daily limit of
// 10: the successes before midnight belong to yesterday, with a history or without one.
TEST_F(HistoryWorkflowTest, APassAcrossTheShopsMidnightCountsOnlyTodaysSuccesses) {
  const int64_t midnight = kNow / 1000 + 16 * 3600;  // 2026-12-17 00:00 at UTC+8
  for (const bool withHistory : {true, false}) {
    SCOPED_TRACE(withHistory ? "history" : "no history");
    testsupport::TempDir folder;
    testsupport::LoopbackServer trial;
    ASSERT_TRUE(trial.Started());
    trial.SetDefault(testsupport::ScriptedAnswer::Ok("{\"success\":true,\"message\":\"ok\"}"));
    folder.Write("bexol-site.ini", "[site]\ntrial=127.0.0.1:" + std::to_string(trial.Port()) + "\n");
    // A directory in the file's place cannot be opened as a database, which gives the run without
    // a history.
    if (!withHistory) std::filesystem::create_directory(history::HistoryPath(folder.Path().string()));
    Context pass(folder.Path().string());
    pass.LoadSiteSettings();
    int64_t steadyMs = 0;
    // One counter drives both clocks: the wall clock starts 35 s before midnight and moves on as
    // steadyMs grows. The pause function below adds to that counter instead of sleeping, so the
    // whole run takes no real waiting. Unit 0 is milliseconds, anything else minutes.
    pass.SetClocks([&steadyMs] { return steadyMs; },
                   [&steadyMs, midnight] { return static_cast<std::time_t>(midnight - 35 + steadyMs / 1000); });
    pass.SetPauseFunction([&steadyMs](Desk&, int64_t amount, int unit) { steadyMs += unit == 0 ? amount : amount * 60000; });
    testsupport::MemoryDesk table;
    OpenHistory(pass, table, "console");
    ASSERT_EQ(pass.History().IsOpen(), withHistory);
    table.SetControlText(controls::kDailyLimitBox, "10");
    // Twenty rows are more than the 15 that go out, so the pass ends at the limit and not for want
    // of rows. Had the five successes before midnight counted for the new day, it would have
    // stopped at 10.
    for (int i = 1; i <= 20; ++i) {
      const std::string id = std::to_string(100 + i);
      table.AppendRow({"", id, "", "", "", Gbk("商品"), "", "", "", id});
    }
    const ApplyTally tally = ApplyAll(pass, table);
    // One application every 7 s: five before midnight (-35 s to -7 s), then ten of the new day.
    EXPECT_EQ(tally.applied, 15);
    EXPECT_EQ(tally.end, PassEnd::DailyCap);
    EXPECT_NE(table.Log().find(Gbk("今日已申请 10，已到每日限额\r\n")), std::string::npos);
    EXPECT_EQ(SuccessesToday(pass), 10);
    trial.Stop();
  }
}

TEST_F(HistoryWorkflowTest, AHistoryThatCannotOpenOrIsDamagedCostsOneLine) {
  std::filesystem::create_directory(history::HistoryPath(dir.Path().string()));
  OpenHistory(context, desk, "console");
  EXPECT_FALSE(context.History().IsOpen());
  EXPECT_EQ(Count("记录失败："), 1);
  Record("1", ApplyVerdict::Success, "申请成功！", kNow - 9 * kHourMs);  // yesterday, shop time
  for (const char* id : {"2", "3", "4"}) Record(id, ApplyVerdict::Success, "申请成功！");
  EXPECT_EQ(SuccessesToday(context), 3);  // no history: the run's own count of today

  // Opened again at a later pass once it can be: one line then, none while it cannot.
  ReopenHistory(context, desk);
  EXPECT_FALSE(context.History().IsOpen());
  // Still one line: the reopening that failed again added none.
  EXPECT_EQ(Count("记录失败："), 1);
  // filesystem::remove takes away an empty directory, so the next try can make the file. The name
  // of the front end given to OpenHistory is still known afterwards.
  std::filesystem::remove(history::HistoryPath(dir.Path().string()));
  ReopenHistory(context, desk);
  EXPECT_TRUE(context.History().IsOpen());
  EXPECT_EQ(context.FrontEnd(), "console");
  EXPECT_EQ(Count("申请记录已打开，恢复记录\r\n"), 1);
  ReopenHistory(context, desk);
  EXPECT_EQ(Count("申请记录已打开"), 1);

  testsupport::TempDir other;
  // A page of "x" is no SQLite database, so the file is set aside and a new one opened. Both
  // contexts log to the same desk, where the damage is told once.
  other.Write(history::kHistoryFileName, std::string(4096, 'x'));
  Context second(other.Path().string());
  OpenHistory(second, desk, "console");
  EXPECT_TRUE(second.History().IsOpen());
  EXPECT_EQ(Count("申请记录文件已损坏，已改名为 "), 1);
}

// The user's trial list as a scripted trial site serves it: items with a state, each ended
// some days before now (a negative count: still open).
struct ListItem {
  int id;
  const char* state;
  double endedDaysAgo;
};
testsupport::ScriptedAnswer ListPage(const std::vector<ListItem>& items) {
  std::string body = "<html><body><div class=\"list\">";
  for (const ListItem& item : items) {
    // A count of -2 gives an end two days after kNow. The ages are taken from kNow and not from
    // `wall`, so moving the clock in a test makes the same page a little older.
    const auto end = static_cast<int64_t>(kNow - item.endedDaysAgo * 24 * kHourMs);
    const std::string id = std::to_string(item.id);
    body += "<div class=\"list-detail-item\" activity_id=\"" + id + "\" end_time=\"" + std::to_string(end) +
            "\"><div class=\"p-name\"><a href=\"/" + id + ".html\">试用品 " + id + "</a></div><div class=\"state\">" +
            item.state + "</div></div>";
  }
  // The page goes out as UTF-8 and says so in its header, while the program's own texts are GBK.
  return testsupport::ScriptedAnswer::Ok(body + "</div></body></html>", "Content-Type: text/html; charset=utf-8\r\n");
}
constexpr const char* kWon = "恭喜您获得试用资格，请于 7 日内领取";
constexpr const char* kWaiting = "申请成功，等待公布";
// "未中选" contains "中选", so a plain search for that word would take a lost trial for a won one.
constexpr const char* kLost = "很遗憾，您未中选";

class WinReadingTest : public HistoryWorkflowTest {
 protected:
  testsupport::LoopbackServer trial;

  void SetUp() override {
    // The base sets the clocks, which must happen before anything asks the time. The server's port
    // is known once it has started; it is written to the site file, and LoadSiteSettings has to
    // come after that for requests to reach this server.
    HistoryWorkflowTest::SetUp();
    ASSERT_TRUE(trial.Started());
    dir.Write("bexol-site.ini", "[site]\ntrial=127.0.0.1:" + std::to_string(trial.Port()) + "\n");
    context.LoadSiteSettings();
    OpenHistory(context, desk, "console");
    ASSERT_TRUE(context.History().IsOpen()) << desk.Log();
  }
  std::vector<std::string> KeptWins() {
    // Reads the file through a connection of its own, so it sees what was committed and not what
    // the context holds in memory. The ids are sorted as text to make the comparison free of the
    // order in which wins were stored.
    history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(dir.Path().string()), history::OpenMode::Read);
    std::vector<std::string> ids;
    if (opened.store) {
      for (const WonTrial& win : opened.store->Wins(std::nullopt)) ids.push_back(win.activityId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(WinReadingTest, ReadsUpToTheFirstPageOfLongEndedTrialsAtMostOnceInThreeHours) {
  trial.Enqueue(ListPage({{1, kWon, -2}, {2, kWaiting, -1}}));
  trial.Enqueue(ListPage({{3, kWon, 10}, {4, kLost, 3}}));  // one ended 3 days ago: the reading goes on
  trial.Enqueue(ListPage({{5, kWon, 8}, {6, kLost, 30}}));  // all ended over 7 days ago: the last page read
  // Answers any page after the third. Were the reading to go on, win 7 would be kept and the
  // request count would pass 3.
  trial.SetDefault(ListPage({{7, kWon, 40}}));
  WinReading reading = ReadWins(context, desk);
  EXPECT_EQ(reading.end, WinReadingEnd::Read);
  EXPECT_EQ(reading.pages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(trial.RequestCount(), 3u);
  EXPECT_EQ(KeptWins(), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_NE(trial.Requests()[0].find("GET /user/myTrial?page=1&selected=1 "), std::string::npos);

  // A pass within three hours reads nothing.
  wall += 2 * 3600;
  EXPECT_EQ(ReadWins(context, desk).end, WinReadingEnd::NotDue);
  EXPECT_EQ(trial.RequestCount(), 3u);

  // Later, an empty page ends it; a list of open trials only, the hundredth page.
  wall += 2 * 3600;
  trial.Enqueue(ListPage({{1, kWon, -2}}));
  trial.Enqueue(ListPage({}));
  EXPECT_EQ(ReadWins(context, desk).pages, (std::vector<int>{1, 2}));
  wall += 4 * 3600;
  // The same open trial on each page gives neither an empty page nor one of long-ended trials, so
  // the page limit is what ends the reading.
  trial.SetDefault(ListPage({{8, kWaiting, -1}}));
  reading = ReadWins(context, desk);
  EXPECT_EQ(reading.end, WinReadingEnd::Read);
  EXPECT_EQ(reading.pages.size(), static_cast<size_t>(kWinReadingPageLimit));
  EXPECT_EQ(reading.pages.back(), kWinReadingPageLimit);
}

TEST_F(WinReadingTest, AFailedOrStoppedReadingKeepsTheWinsOfTheWholePagesBefore) {
  trial.Enqueue(ListPage({{1, kWon, -2}, {2, kWon, 1}}));
  // The body is a proper, empty list, which would end a reading normally. Just the status line
  // makes it a failure, so this shows that the status is checked and not the body alone.
  testsupport::ScriptedAnswer forbidden = ListPage({});
  forbidden.statusLine = "HTTP/1.1 403 Forbidden";
  trial.Enqueue(forbidden);
  WinReading reading = ReadWins(context, desk);
  EXPECT_EQ(reading.end, WinReadingEnd::NotTheList);
  // The failed page is listed as well, since it was asked for. Its number is the one in the log
  // line below.
  EXPECT_EQ(reading.pages, (std::vector<int>{1, 2}));
  EXPECT_EQ(Count("读取中选失败：我的试用第 2 页不是试用列表 (HTTP 403)\r\n"), 1);
  EXPECT_EQ(KeptWins(), (std::vector<std::string>{"1", "2"}));
  // A shop that refuses the list is not asked again within the gap.
  wall += 2 * 3600;
  EXPECT_EQ(ReadWins(context, desk).end, WinReadingEnd::NotDue);
  EXPECT_EQ(trial.RequestCount(), 2u);

  // Later, a stop while page 2 is on its way ends it with the wins of page 1; the next pass reads again.
  wall += 2 * 3600;
  trial.Enqueue(ListPage({{3, kWon, -2}}));
  testsupport::ScriptedAnswer silent;
  silent.kind = testsupport::ScriptedAnswer::Kind::NeverAnswer;
  trial.Enqueue(silent);
  // Two requests were made by the first reading, so the fourth is page 2 of this one. The server
  // does not answer it, and the stop must come from another thread because ReadWins is still
  // waiting. The thread uses `context` and `trial`, so it is joined before the test goes on.
  std::thread stopper([this] {
    while (trial.RequestCount() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    context.RequestStop();
  });
  reading = ReadWins(context, desk);
  stopper.join();
  EXPECT_EQ(reading.end, WinReadingEnd::Stopped);
  EXPECT_EQ(KeptWins(), (std::vector<std::string>{"1", "2", "3"}));
  // Still the one failure from the 403: a stop is logged as no failure.
  EXPECT_EQ(Count("读取中选失败"), 1);
  trial.Stop();
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(dir.Path().string()), history::OpenMode::Write);
  ASSERT_TRUE(opened.store);
  int64_t id = 0;
  EXPECT_TRUE(opened.store->ClaimWinReading(context.WallMilliseconds(), 3 * kHourMs, &id)) << "a stop does not count";
}

TEST_F(WinReadingTest, AClockThatRanAheadBlocksReadingsOnlyWithinTheGap) {
  trial.SetDefault(ListPage({}));
  const std::time_t now = wall;
  // The reading made here lies 30 days ahead once the clock is right again. That is further off
  // than the gap, so it does not block the next one; otherwise wins would go unread for a month. A
  // reading one hour ahead is within the gap and does block. Each reading that is made costs one
  // request, as the first page is empty.
  wall = now + 30 * 24 * 3600;  // a clock a month ahead, once
  EXPECT_EQ(ReadWins(context, desk).end, WinReadingEnd::Read);
  wall = now;
  EXPECT_EQ(ReadWins(context, desk).end, WinReadingEnd::Read);
  wall = now - 3600;  // set back an hour: the reading just made is still recent
  EXPECT_EQ(ReadWins(context, desk).end, WinReadingEnd::NotDue);
  EXPECT_EQ(trial.RequestCount(), 2u);
}

TEST_F(WinReadingTest, ALoginPageRaisesTheLostLoginAndDoesNotCountAsRead) {
  // The second page has the list's own frame but no items. Judged by its frame alone it would pass
  // for an empty list, a reading that ended well, so the words asking for a login have to be
  // noticed.
  const struct Case {
    const char* what;
    const char* page;
  } cases[] = {
      {"the login form", "<html><form id=\"formlogin\"><input id=\"loginname\" name=\"loginname\"></form></html>"},
      {"a list asking for a login", "<html><div class=\"list\">您还没有登录，请登录后查看</div></html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both signs of a lost login are put back, so the second round has to raise them itself.
    context.SetLoginLost(false);
    desk.SetEnabled(controls::kLoginButton, false);
    trial.Enqueue(testsupport::ScriptedAnswer::Ok(c.page, "Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(ReadAndTellWins(context, desk).empty());
    EXPECT_TRUE(context.LoginLost());
    EXPECT_TRUE(desk.IsEnabled(controls::kLoginButton)) << "the login area as before a login";
  }
  EXPECT_EQ(Count("登录已失效，请重新登录\r\n"), 2);
  EXPECT_EQ(trial.RequestCount(), 2u) << "not counted as read: the next pass reads again";
}

TEST_F(WinReadingTest, WinsStayUntoldUntilTheFrontEndDeliveredThem) {
  trial.Enqueue(ListPage({{1, kWon, -2}}));
  trial.SetDefault(ListPage({}));
  std::vector<WonTrial> wins = ReadAndTellWins(context, desk);
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(Count("中选 1 件："), 1);
  // Not delivered: told again at the next pass, without a new reading.
  wins = ReadAndTellWins(context, desk);
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(Count("中选 1 件："), 2);
  MarkWinsTold(context, desk, wins);
  EXPECT_TRUE(ReadAndTellWins(context, desk).empty());
  EXPECT_EQ(trial.RequestCount(), 2u);
}

TEST(TrialListTest, TheWordsAreSoughtOutsideTheNameOnly) {
  // Item 11 has "中选" in its name while its state still says to wait; item 12 has won and shows
  // neither a price nor units. The text is GBK, as TrialListItems takes it.
  const std::string page = Gbk(
      "<div class=\"list-detail-item\" activity_id=\"11\" start_time=\"1\" end_time=\"1797379200000\">"
      "<div class=\"p-name\"><a href=\"/11.html\">中选好物 保温杯</a></div>"
      "<div class=\"p-price \">京东价：<span class=\"J-p-1\">￥59.00</span></div>"
      "<div class=\"t1\">试用份数：<b>3</b>份</div><div class=\"state\">申请成功，等待公布</div></div>"
      "<div class=\"list-detail-item\" activity_id=\"12\" end_time=\"1797379200000\">"
      "<div class=\"p-name\"><a href=\"/12.html\">小米手环 7</a></div>"
      "<div class=\"state\">恭喜您获得试用资格，请于 7 日内领取</div></div>");
  const std::vector<TrialListItem> items = TrialListItems(page);
  ASSERT_EQ(items.size(), 2u);
  const WinWords words{WordList("", kDefaultWinWords), WordList("", kDefaultLoseWords)};
  EXPECT_FALSE(StateSaysWon(items[0].state, words)) << GbkToUtf8(items[0].state);
  EXPECT_TRUE(StateSaysWon(items[1].state, words));
  EXPECT_EQ(GbkToUtf8(items[0].name), "中选好物 保温杯");
  // Price and units come out bare, without the currency sign and the words around them. An item
  // without a price gives empty text, not zero.
  EXPECT_EQ(items[0].price, "59.00");
  EXPECT_EQ(items[0].units, "3");
  EXPECT_EQ(items[1].price, "");

  WonTrial band;
  band.name = Gbk("小米手环 7");
  band.priceCents = 19900;
  WonTrial cup;
  cup.name = Gbk("保温杯");
  cup.priceCents = 5900;
  // Prices are kept in cents and written with two decimals, 19900 as 199.00. With no wins the line
  // is empty, without even its line end.
  EXPECT_EQ(GbkToUtf8(WinLogLine({band, cup})), "中选 2 件：小米手环 7（￥199.00），保温杯（￥59.00） — 请在试用页面领取\r\n");
  EXPECT_EQ(WinLogLine({}), "");
}

}  // namespace
}  // namespace bexol
