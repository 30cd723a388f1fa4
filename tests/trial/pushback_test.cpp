// The apply step when the shop pushes back: the back-off, the end after five throttled
// answers, the day's cap, a lost session, the stop request, and the application clock
// that keeps every two applications seven seconds apart, whichever button sent them.
#include <QAction>
#include <QMenu>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "app/gui_text.h"
#include "history/history_store.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "trial/apply_pacing.h"
#include "trial/history_hooks.h"
#include "trial/peer_fixture.h"
#include "trial/trial_requests.h"

namespace bexol::testing {
namespace {

using testsupport::ScriptedAnswer;

ScriptedAnswer Status(const char* statusLine, std::string body) {
  ScriptedAnswer answer = ScriptedAnswer::Ok(std::move(body));
  answer.statusLine = statusLine;
  return answer;
}

const char* const kSuccess = R"({"success":true,"code":"APPLY_OK"})";
const char* const kBusy = R"({"success":false,"message":"操作过于频繁，请稍后再试"})";

TEST_F(PeerTest, ThePauseDoublesWhileTheShopPushesBackAndReturnsAfterASuccess) {
  trial.Enqueue(ScriptedAnswer::Ok(kSuccess));
  trial.Enqueue(ScriptedAnswer::Ok(kBusy));
  trial.Enqueue(Status("HTTP/1.1 429 Too Many Requests", "slow down"));
  trial.Enqueue(Status("HTTP/1.1 503 Service Unavailable", ""));
  trial.Enqueue(ScriptedAnswer::Ok(kSuccess));
  // Read as JSON: the escapes spell 请稍后再试.
  trial.Enqueue(ScriptedAnswer::Ok(R"({"success":false,"message":"\u8bf7\u7a0d\u540e\u518d\u8bd5"})"));
  trial.Enqueue(ScriptedAnswer::Ok(R"({"success":false,"message":"您已提交过申请，不能重复申请"})"));
  // The same word unescaped in the raw bytes but not in the message does not count.
  trial.Enqueue(ScriptedAnswer::Ok(R"({"success":false,"code":"稍后","message":"该活动已结束"})"));
  AppendRows(Numbered(8));
  const ApplyTally tally = ApplyAll(*context, *window);

  EXPECT_EQ(pauses, (std::vector<Pause>{{7000, 0}, {14000, 0}, {28000, 0}, {56000, 0}, {7000, 0}, {14000, 0},
                                        {14000, 0}, {14000, 0}}));
  // Applied before: marked as the check would have marked it.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"申请成功", "2", "3", "4", "申请成功", "6", "已申请", "8"}));
  EXPECT_EQ(tally.applied, 2);
  EXPECT_EQ(tally.refused, 6);
  EXPECT_EQ(tally.throttled, 4);
  EXPECT_EQ(tally.end, PassEnd::AllDone);
  std::vector<std::string> backOffs;
  for (const std::string& line : LogLines()) {
    if (line.rfind("申请受限", 0) == 0) backOffs.push_back(line);
  }
  EXPECT_EQ(backOffs, (std::vector<std::string>{"申请受限，下次申请间隔 14 秒", "申请受限，下次申请间隔 28 秒",
                                                "申请受限，下次申请间隔 56 秒", "申请受限，下次申请间隔 14 秒"}));
}

TEST_F(PeerTest, TheBackOffStopsAtTenMinutes) {
  for (int i = 0; i < 4; ++i) trial.Enqueue(ScriptedAnswer::Ok(kBusy));
  trial.Enqueue(ScriptedAnswer::Ok(R"({"success":false,"message":"x"})"));  // breaks the run of five
  trial.SetDefault(ScriptedAnswer::Ok(kBusy));
  AppendRows(Numbered(10));
  const ApplyTally tally = ApplyAll(*context, *window);
  std::vector<int64_t> amounts;
  for (const Pause& p : pauses) amounts.push_back(p.amount);
  EXPECT_EQ(amounts, (std::vector<int64_t>{14000, 28000, 56000, 112000, 112000, 224000, 448000, 600000, 600000}));
  EXPECT_EQ(tally.end, PassEnd::Throttled);
  EXPECT_EQ(tally.throttled, 9);
}

TEST_F(PeerTest, FiveThrottledAnswersInARowEndTheStep) {
  trial.SetDefault(Status("HTTP/1.1 403 Forbidden", "<html>risk</html>"));
  AppendRows(Numbered(7));
  const ApplyTally tally = ApplyAll(*context, *window);
  EXPECT_EQ(NewRequestLines().size(), 5u);
  EXPECT_EQ(pauses.size(), 4u);  // none after the last: the step is over
  EXPECT_EQ(LogLines().back(), "申请暂停：HTTP 403");
  EXPECT_EQ(tally.end, PassEnd::Throttled);
  EXPECT_EQ(tally.refused, 5);
  EXPECT_EQ(tally.applied, 0);
}

TEST_F(PeerTest, TheCapAndALostSessionEndTheStepAtOnce) {
  const struct {
    const char* what;
    std::string answer;
    const char* line;
    PassEnd end;
  } cases[] = {
      {"cap, escaped", R"({"success":false,"code":"LIMIT","message":"\u4eca\u65e5\u7533\u8bf7\u6b21\u6570\u5df2\u8fbe\u4e0a\u9650"})",
       "今日申请已达上限，明日再试", PassEnd::DailyCap},
      {"not logged in, by code", R"({"success":false,"code":"NOT_LOGIN","message":"x"})", "未登录，申请停止",
       PassEnd::NotLoggedIn},
      {"not logged in, by message", R"({"success":false,"message":"您还未登录，请登录后再申请"})", "未登录，申请停止",
       PassEnd::NotLoggedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->ClearTable();
    AppendRows(Numbered(4));
    pauses.clear();
    window->SetControlText("编辑框4", "");
    trial.Enqueue(ScriptedAnswer::Ok(kSuccess));
    trial.SetDefault(ScriptedAnswer::Ok(c.answer));
    NewRequestLines();
    const ApplyTally tally = ApplyAll(*context, *window);
    EXPECT_EQ(NewRequestLines().size(), 2u);
    const auto lines = LogLines();
    const auto at = std::find(lines.begin(), lines.end(), c.line);
    ASSERT_NE(at, lines.end());
    // A lost login then shows the login area again; the cap is the last word.
    EXPECT_EQ(at + 1 == lines.end() ? std::string() : *(at + 1),
              c.end == PassEnd::NotLoggedIn ? "登录已失效，请重新登录" : "");
    EXPECT_EQ(tally.end, c.end);
    EXPECT_EQ(tally.applied, 1);
    EXPECT_EQ(tally.refused, 1);
    EXPECT_EQ(tally.throttled, 0);
  }
}

TEST_F(PeerTest, AStopDuringThePauseSendsNothingMore) {
  trial.SetDefault(ScriptedAnswer::Ok(kSuccess));
  AppendRows(Numbered(3));
  duringPause = [this](size_t) { context->RequestStop(); };
  const ApplyTally tally = ApplyAll(*context, *window);
  EXPECT_EQ(NewRequestLines().size(), 1u);
  EXPECT_EQ(tally.end, PassEnd::Stopped);
  // The row menu sends nothing once the stop is raised.
  window->Table()->setCurrentItem(window->Table()->topLevelItem(1));
  ApplyCurrentRow(*context, *window);
  EXPECT_TRUE(NewRequestLines().empty());
}

TEST_F(PeerTest, NoTwoApplicationsCloserThanSevenSecondsFromAnyButton) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":false,"message":"x"})"));
  AppendRows(Numbered(3));
  // Every application records its time on the application clock before it goes out, and
  // every wait in between passes through the pause: reading the clock there sees them all.
  std::vector<int64_t> sent;
  const auto note = [&] {
    const int64_t at = context->Applications().lastSentMs.load();
    if (context->Applications().anySent.load() && (sent.empty() || sent.back() != at)) sent.push_back(at);
  };
  QAction* rowItem = window->RowMenu()->findChild<QAction*>(Ui("申请当前商品"));
  ASSERT_TRUE(rowItem);
  duringPause = [&](size_t n) {
    note();
    if (n == 1) {
      Click("读数据按钮9");  // 试 inside ApplyAll's first pause
      window->Table()->setCurrentItem(window->Table()->topLevelItem(0));
      rowItem->trigger();
      rowItem->trigger();
    }
  };
  ApplyAll(*context, *window);
  note();
  // Three from each ApplyAll and two from the row menu.
  EXPECT_EQ(NewRequestLines().size(), 8u);
  ASSERT_EQ(sent.size(), 8u);
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 7000) << i;
}

// The first application of a process keeps the gap after the folder's last one, however
// that one is known: the folder's file, else the history; a stamp from a clock set
// back later holds applying for no more than the gap.
TEST_F(PeerTest, TheFirstApplicationWaitsOutTheFoldersLastOne) {
  trial.SetDefault(ScriptedAnswer::Ok(kSuccess));
  const struct {
    std::optional<int64_t> fileAgoMs;     // the folder's file, this long before now
    std::optional<int64_t> historyAgoMs;  // the history's last application
    std::vector<Pause> pauses;            // before the application, and the one after it
  } cases[] = {
      {3000, std::nullopt, {{4000, 0}, {7000, 0}}},
      {std::nullopt, 2000, {{5000, 0}, {7000, 0}}},
      {6000, 1000, {{1000, 0}, {7000, 0}}},              // the file first: written before every one
      {9000, std::nullopt, {{7000, 0}}},                 // long enough ago: no wait
      {-3600000, std::nullopt, {{7000, 0}, {7000, 0}}},  // an hour ahead: the gap, no more
      {std::nullopt, std::nullopt, {{7000, 0}}},
  };
  const std::string stamp = settingsDir.File(kLastApplicationFileName);
  const std::string history = history::HistoryPath(settingsDir.Path().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileAgoMs.value_or(-1));
    context->RequestStop();
    window.reset();
    context.reset();
    for (const std::string& file : {stamp, history, history + "-wal", history + "-shm"}) std::filesystem::remove(file);
    steadyMs = 1000000;
    pauses.clear();
    const int64_t nowMs = int64_t{Wall()} * 1000;
    if (c.fileAgoMs) settingsDir.Write(kLastApplicationFileName, std::to_string(nowMs - *c.fileAgoMs) + "\n");
    OpenWindow();
    context->Cookies().ReplaceWith("thor=abc");
    OpenHistory(*context, *window, "window");
    ASSERT_TRUE(context->History().IsOpen());
    if (c.historyAgoMs) {
      ApplicationRecord earlier;
      earlier.activityId = "0";
      earlier.sentAtMs = nowMs - *c.historyAgoMs;
      ASSERT_TRUE(context->History().RecordApplication(0, earlier));
    }
    AppendRows(Numbered(1));
    ApplyAll(*context, *window);
    EXPECT_EQ(pauses, c.pauses);
    // The application's send time went to the folder and the history before it went out.
    const int64_t sentMs = int64_t{Wall()} * 1000 - 7000;
    EXPECT_EQ(ReadWholeFile(stamp), std::to_string(sentMs) + "\n");
    EXPECT_EQ(context->History().LastSentMs(), sentMs);
  }
}

}  // namespace
}  // namespace bexol::testing
