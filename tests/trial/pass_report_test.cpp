// One report per pass against the demo shop: its numbers and end reason when the shop caps
// the day or pushes back in bursts, a lost session, the loop's next pass after the cap,
// and the report in the notification area.
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/gui_text.h"
#include "app/tray_report.h"
#include "demoshop/shop_fixture.h"
#include "text/convert.h"
#include "trial/drivers.h"
#include "trial/loop_schedule.h"
#include "trial/shop_time.h"
#include "trial/wins.h"
#include "trial/trial_fixture.h"
#include "support/time_zone.h"

namespace bexol::testing {
namespace {

class PassTest : public TrialTest {
 protected:
  std::vector<PassReport> reports;
  std::vector<std::string> startLog;  // the log of start-up, which Open clears

  // A shop of one page, every row through the filters, the user logged in; `siteLines`
  // added to the site file.
  void Open(demoshop::ShopOptions options, bool logIn = true, const std::string& siteLines = "") {
    options.pages = 1;
    options.itemsPerPage = 14;
    StartShop(options);
    if (!siteLines.empty()) settingsDir.Write("bexol-site.ini", settingsDir.Read("bexol-site.ini") + siteLines);
    OpenWindow();
    window->SetControlText("编辑框2", "");
    window->SetControlText("编辑框1", "1000");
    window->SetControlText("编辑框3", "-1");
    if (logIn) {
      LogIn();
    } else {
      window->SetEnabled("按钮1", false);  // the buttons say logged in, the shop knows no session
      window->SetEnabled("按钮3", true);
    }
    startLog = LogLines();
    window->SetControlText("编辑框4", "");
    context->SetPassObserver([this](const PassReport& report) { reports.push_back(report); });
  }
  int Marked(const char* mark) {
    const auto column = Column(1);
    return static_cast<int>(std::count(column.begin(), column.end(), mark));
  }
  // The report line must follow the step's last line and match the report.
  void ExpectReportLineAfter(const std::string& lastStepLine, const PassReport& report) {
    const auto lines = LogLines();
    const auto at = std::find(lines.begin(), lines.end(), GbkToUtf8(PassReportLine(report)));
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at, lines.begin());
    EXPECT_EQ(*(at - 1), lastStepLine);
  }
};

TEST_F(PassTest, TheDaysCapEndsThePassWithItsNumbers) {
  demoshop::ShopOptions options;
  options.dailyCap = 3;
  Open(options);
  const PassReport report = RunOneStop(*context, *window);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(PassReportLine(reports[0]), PassReportLine(report));
  EXPECT_EQ(report.end, PassEnd::DailyCap);
  EXPECT_EQ(report.collected, window->RowCount());
  EXPECT_EQ(report.kept, window->RowCount());
  EXPECT_GE(report.collected, 8);
  EXPECT_EQ(report.alreadyApplied, Marked("已申请"));
  EXPECT_EQ(report.applied, 3);
  EXPECT_EQ(Marked("申请成功"), 3);
  // A pause follows every application but the one the cap answered.
  EXPECT_EQ(report.applied + report.refused, static_cast<int>(pauses.size()) + 1);
  EXPECT_EQ(report.throttled, 0);
  EXPECT_FALSE(report.nextPass);
  ExpectReportLineAfter("今日申请已达上限，明日再试", report);
  EXPECT_EQ(LogLines().back(), "一条龙自动操作完成");
}

TEST_F(PassTest, BurstsOfThrottledAnswersAreCountedAndThePassGoesOn) {
  demoshop::ShopOptions options;
  options.throttleBurst = 2;
  Open(options);
  const PassReport report = RunOneStop(*context, *window);
  EXPECT_EQ(report.end, PassEnd::AllDone);
  const int sent = report.collected - report.alreadyApplied;
  ASSERT_GT(sent, 5);
  // Two answered, then three "too frequent", and again.
  int throttled = 0;
  for (int i = 0; i < sent; ++i) throttled += i % 5 >= 2;
  EXPECT_EQ(report.throttled, throttled);
  EXPECT_EQ(report.applied, Marked("申请成功"));
  EXPECT_EQ(report.applied + report.refused, sent);
  EXPECT_EQ(static_cast<int>(pauses.size()), sent);
  EXPECT_TRUE(std::any_of(pauses.begin(), pauses.end(), [](const Pause& p) { return p.amount == 28000; }));
  ExpectReportLineAfter("全部商品已申请完成  <(￣︶￣)>", report);
}

TEST_F(PassTest, ACheckThatFindsNoSessionEndsThePassBeforeApplying) {
  Open(demoshop::ShopOptions{}, false);
  const PassReport report = RunOneStop(*context, *window);
  EXPECT_EQ(report.end, PassEnd::NotLoggedIn);
  EXPECT_EQ(report.applied + report.refused, 0);
  EXPECT_TRUE(pauses.empty());
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "检查失败：请先登录"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "登录已失效，请重新登录"), lines.end());
  ExpectReportLineAfter("刷新-需验证码", report);  // the login page loaded again
  EXPECT_EQ(GbkToUtf8(PassReportLine(report)).substr(GbkToUtf8(PassReportLine(report)).rfind("：") + 3), "未登录");
}

TEST_F(PassTest, ALoginLostMidPassEndsItAtOnceAndShowsTheLoginAgain) {
  demoshop::ShopOptions options;
  options.expireAfter = 2;
  Open(options);
  const int applyRequestsBefore = shop->ApplyRequests();
  const PassReport report = RunOneStop(*context, *window);
  // Two successes, then the answer that meets the lost login (a redirect to the login page).
  EXPECT_EQ(shop->ApplyRequests() - applyRequestsBefore, 3);
  EXPECT_EQ(report.end, PassEnd::NotLoggedIn);
  EXPECT_EQ(report.applied, 2);
  EXPECT_EQ(report.refused, 1);
  EXPECT_EQ(report.throttled, 0);
  EXPECT_EQ(pauses.size(), 2u);
  ASSERT_EQ(reports.size(), 1u);
  // The login area as before a login: the button, a fresh login page and its captcha.
  ExpectReportLineAfter("刷新-需验证码", report);
  EXPECT_TRUE(window->IsEnabled("按钮1"));
  EXPECT_FALSE(window->IsEnabled("按钮3"));
  const auto lines = LogLines();
  const auto lost = std::find(lines.begin(), lines.end(), "登录已失效，请重新登录");
  ASSERT_NE(lost, lines.end());
  EXPECT_EQ(*(lost - 1), "未登录，申请停止");
  EXPECT_EQ(*(lost + 1), "刷新-需验证码");
  EXPECT_TRUE(context->LoginLost());
  // The login page was not copied into the log.
  for (const std::string& line : lines) EXPECT_EQ(line.find("loginname"), std::string::npos) << line;

  // A second click sends nothing until a login succeeds.
  RunOneStop(*context, *window);
  EXPECT_EQ(shop->ApplyRequests() - applyRequestsBefore, 3);
}

TEST_F(PassTest, TheLoopCollectsNoMoreUntilALoginSucceeds) {
  demoshop::ShopOptions options;
  options.expireAfter = 2;
  Open(options);
  const auto collections = [this] {
    const auto lines = LogLines();
    return std::count(lines.begin(), lines.end(), std::string("采集开始。。。"));
  };
  int longPauses = 0;
  duringPause = [&](size_t) {
    if (pauses.back().unit != 2) return;  // the seven seconds between applications
    ++longPauses;
    if (longPauses == 3) {
      EXPECT_EQ(collections(), 1) << "no pass while the login is lost";
      LogIn();
    }
    if (longPauses >= 4) context->RequestStop();
  };
  RunApplyLoop(*context, *window);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0].end, PassEnd::NotLoggedIn);
  EXPECT_FALSE(reports[0].nextPass) << "no next pass is promised without a login";
  EXPECT_EQ(collections(), 2);
}

// The tray's 停止循环 ends the loop, in a pass or in its pause, and the program goes on: the next
// click runs a loop again; only the program's own stop stays raised.
TEST_F(PassTest, AStoppedLoopLeavesTheWindowAsBeforeItsClick) {
  Open(demoshop::ShopOptions{});
  const std::string categories = context->CategoryQuery();
  const bool adjustable = window->IsEnabled("按钮4");
  const auto lines = [this](const char* text) {
    const auto log = LogLines();
    return std::count(log.begin(), log.end(), std::string(text));
  };
  enum class At { SecondApplication, LongPause };
  for (const At at : {At::SecondApplication, At::LongPause}) {
    reports.clear();
    int applications = 0;
    duringPause = [&](size_t) {
      const bool longPause = pauses.back().unit == 2;
      if (!longPause) ++applications;
      EXPECT_TRUE(context->LoopRunning());
      if ((at == At::SecondApplication && applications == 2) || (at == At::LongPause && longPause)) {
        EXPECT_TRUE(StopApplyLoop(*context));
      }
    };
    RunApplyLoop(*context, *window);
    EndStoppedLoop(*context, *window);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().end, at == At::SecondApplication ? PassEnd::Stopped : PassEnd::AllDone);
    EXPECT_FALSE(context->StopRequested());
    EXPECT_FALSE(context->LoopRunning());
    EXPECT_FALSE(StopApplyLoop(*context));
    EXPECT_EQ(context->CategoryQuery(), categories);
    EXPECT_EQ(window->IsEnabled("按钮4"), adjustable);
    EXPECT_TRUE(window->IsEnabled("按钮3"));
    EXPECT_TRUE(window->IsEnabled("按钮5"));
  }
  EXPECT_EQ(lines("循环申请开始"), 2);
  EXPECT_EQ(lines("循环申请已停止"), 2);

  // The program's stop is not lowered by the end of the loop.
  duringPause = [&](size_t) { context->RequestStop(); };
  RunApplyLoop(*context, *window);
  EndStoppedLoop(*context, *window);
  EXPECT_TRUE(context->StopRequested());
  EXPECT_EQ(lines("循环申请已停止"), 2);
}

TEST_F(PassTest, APassStartsAtSevenSecondsWhateverTheLastPassMet) {
  Open(demoshop::ShopOptions{});
  // The back-off a throttled pass left behind.
  context->Applications().backOffMs.store(224000);
  RunOneStop(*context, *window);
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ(pauses.front(), (Pause{7000, 0}));
}

struct CapWaitCase {
  const char* machineZone;  // TZ of the machine
  const char* dayZone;      // the site file's day_zone; none: the shop's default UTC+8
  std::time_t shopMidnight;
  int suspendAtLook = 0;    // the machine sleeps through the rest of the night at this look
};

class CapWaitTest : public PassTest, public ::testing::WithParamInterface<CapWaitCase> {};

// 08:00 on 2025-12-16 in UTC+8 (00:00 UTC): the cap ends the pass, the next starts 1 to 10
// minutes after the shop's next midnight, whatever the machine's zone, by the wall clock.
TEST_P(CapWaitTest, AfterTheCapTheLoopsNextPassWaitsForTheShopsMidnight) {
  const CapWaitCase& c = GetParam();
  const testsupport::FixedZone zone(c.machineZone);
  demoshop::ShopOptions options;
  options.dailyCap = 1;
  Open(options, true, c.dayZone ? std::string("day_zone=") + c.dayZone + "\n" : "");
  // A zone that is not understood costs one line at start, and the shop's default holds.
  const bool rejected = c.dayZone && !ParseZoneOffset(c.dayZone);
  EXPECT_EQ(std::count(startLog.begin(), startLog.end(),
                       std::string("站点文件的 day_zone 无法识别：") + (c.dayZone ? c.dayZone : "") + "，按 +08:00 计算商店的日期"),
            rejected ? 1 : 0);
  std::vector<int64_t> looks;  // the pauses of the first wait, in seconds
  std::time_t waitEnd = 0;
  duringPause = [&](size_t) {
    if (pauses.back().unit != 1) return;
    if (reports.size() == 1) {
      looks.push_back(pauses.back().amount);
      if (static_cast<int>(looks.size()) == c.suspendAtLook) wallStart += 20 * 3600;
      waitEnd = Wall();
    } else {
      context->RequestStop();  // the second pass met the cap again and waits
    }
  };
  Click("按钮5");
  ASSERT_EQ(reports.size(), 2u);
  const PassReport& report = reports[0];
  EXPECT_EQ(report.end, PassEnd::DailyCap);
  EXPECT_EQ(report.applied, 1);
  ASSERT_TRUE(report.nextPass);
  EXPECT_GE(*report.nextPass, c.shopMidnight + 60);
  EXPECT_LE(*report.nextPass, c.shopMidnight + 600);
  ASSERT_FALSE(looks.empty());
  EXPECT_LE(*std::max_element(looks.begin(), looks.end()), 60);
  if (c.suspendAtLook) {
    EXPECT_EQ(static_cast<int>(looks.size()), c.suspendAtLook);  // started at the first look after waking
    EXPECT_GT(waitEnd, *report.nextPass);
  } else {
    EXPECT_EQ(waitEnd, *report.nextPass);
  }
  const auto lines = LogLines();
  // The time is the shop's, labelled where the machine's zone is another.
  const int shopZone = ShopZoneOffsetSeconds(context->Sites());
  const int64_t nextMs = int64_t{*report.nextPass} * 1000;
  EXPECT_EQ(ShopTimeText(nextMs, shopZone, "%H:%M").substr(0, 3), "00:");
  const std::string label = std::string(c.machineZone) == "CST-8" ? "" : "（商城时间 " + ZoneName(shopZone) + "）";
  const std::string when = ShopTimeText(nextMs, shopZone, "%Y-%m-%d %H:%M") + label;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "今日已达上限，下一轮申请于 " + when + " 开始"), lines.end()) << when;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "循环申请开始"), 2);
}

constexpr std::time_t kShopMidnight = 1765900800;  // 2025-12-17 00:00 in UTC+8
INSTANTIATE_TEST_SUITE_P(
    Zones, CapWaitTest,
    ::testing::Values(CapWaitCase{"CST-8", nullptr, kShopMidnight}, CapWaitCase{"UTC0", nullptr, kShopMidnight},
                      CapWaitCase{"EST5EDT", nullptr, kShopMidnight}, CapWaitCase{"AEST-10", nullptr, kShopMidnight},
                      CapWaitCase{"NZST-12", "+08:00", kShopMidnight},
                      CapWaitCase{"UTC0", "-05:00", 1765861200},   // 2025-12-16 00:00 in UTC-5
                      CapWaitCase{"UTC0", "+09:00", 1765897200},   // 2025-12-17 00:00 in UTC+9
                      CapWaitCase{"UTC0", "garbage", kShopMidnight},
                      CapWaitCase{"CST-8", nullptr, kShopMidnight, 3}));

class FakeTray : public TrayMessages {
 public:
  bool tray = true;
  std::vector<QString> messages;
  QString tip;
  bool HasTray() const override { return tray; }
  void ShowMessage(const QString& title, const QString& text, bool warning) override {
    messages.push_back(title + ":" + text);
    warnings.push_back(warning);
  }
  std::vector<bool> warnings;
  void SetToolTip(const QString& text) override { tip = text; }
  void SetClickTarget(const TrayClick& click) override {
    target = click.url;
    wins = click.wins;
  }
  QString target;
  bool wins = false;
};

TEST_F(PassTest, TheReportReachesTheTrayOnlyWhereOneExists) {
  PassReport report;
  report.collected = 20;
  report.kept = 5;
  report.applied = 4;
  report.refused = 1;
  report.nextPass = 1765900800 + 300;
  auto tray = std::make_shared<FakeTray>();
  const PassObserver observer = TrayPassObserver(tray);
  observer(report);
  ASSERT_EQ(tray->messages.size(), 1u);
  EXPECT_EQ(tray->messages[0], QString::fromUtf8("bexol:本轮：采集 20，筛后 5，已申请 0，新申请 4，失败 1，结束：全部完成"));
  EXPECT_TRUE(tray->tip.contains(QString::fromUtf8("新申请 4")));
  EXPECT_TRUE(tray->tip.contains(QString::fromUtf8("下一轮：")));

  tray->tray = false;
  observer(report);
  EXPECT_EQ(tray->messages.size(), 1u);

  // Offscreen there is no tray: the window's own icon is absent and a pass shows nothing.
  StartShop(demoshop::ShopOptions{});
  OpenWindow();
  EXPECT_EQ(window->TrayIcon(), nullptr);
  EXPECT_FALSE(WindowTray(*window)->HasTray());
  context->ReportPass(report);

  // A pass that told of wins shows their line, a click opening the first won trial's page.
  WonTrial win;
  win.activityId = "384120";
  win.name = Gbk("保温杯");
  report.newWins = {win};
  tray->tray = true;
  TrayPassObserver(tray, context.get())(report);
  ASSERT_EQ(tray->messages.size(), 2u);
  EXPECT_EQ(tray->messages[1], QString::fromUtf8("bexol:中选 1 件：保温杯 — 请在试用页面领取"));
  EXPECT_TRUE(tray->target.endsWith(QStringLiteral("/384120.html"))) << tray->target.toStdString();
  EXPECT_TRUE(tray->wins);
  win.claimedAtMs = 1;  // claimed already: no reminder to claim it
  EXPECT_EQ(GbkToUtf8(WinLogLine({win})), "中选 1 件：保温杯\r\n");
}

TEST(TrayTexts, TheDailyLimitAndTheShopsCapAreToldApartAndACapEndIsNoWarning) {
  const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(0, 7));
  const std::time_t next = static_cast<std::time_t>(tomorrow.toSecsSinceEpoch());
  const auto ended = [](PassEnd end, std::optional<std::time_t> nextPass, int applied = 0) {
    PassReport report;
    report.end = end;
    report.nextPass = nextPass;
    report.applied = applied;
    return report;
  };
  const TodayCount shopCap{15, 300};
  const TodayCount ownLimit{300, 300};
  const struct {
    const char* what;
    PassReport report;
    std::optional<TodayCount> today;
    const char* message;  // "" : the report's line
    bool warning;
    const char* capLine;
  } cases[] = {
      {"the cap met before the pass", ended(PassEnd::DailyCap, next), shopCap, "今日已达上限，明日 00:07 再试", false,
       "商城上限已到"},
      {"the cap met within it", ended(PassEnd::DailyCap, next, 4), shopCap, "今日已达上限，明日 00:07 再试（本轮成功 4）",
       false, "商城上限已到"},
      {"the program's own limit", ended(PassEnd::DailyCap, next), ownLimit, "已到每日限额 300，明日 00:07 再试", false,
       "已到每日限额"},
      {"one-stop on the cap", ended(PassEnd::DailyCap, std::nullopt), shopCap, "今日已达上限，明日再试", false, "商城上限已到"},
      {"done", ended(PassEnd::AllDone, next), shopCap, "", false, ""},
      {"throttled", ended(PassEnd::Throttled, next), shopCap, "", true, ""},
      {"a lost login", ended(PassEnd::NotLoggedIn, std::nullopt), shopCap, "登录已失效，请重新登录", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool warning = !c.warning;
    const QString text = TrayMessageText(c.report, c.today, &warning);
    EXPECT_EQ(text, *c.message ? QString::fromUtf8(c.message) : FromGbk(PassReportLine(c.report)));
    EXPECT_EQ(warning, c.warning);
    EXPECT_EQ(CapLine(c.report, c.today), QString::fromUtf8(c.capLine));
  }
  EXPECT_EQ(TodayCountLine(shopCap), QString::fromUtf8("今日成功 15（限额 300）"));
  EXPECT_EQ(TodayCountLine({15, 0}), QString::fromUtf8("今日成功 15"));
  EXPECT_EQ(StartToolTip(shopCap), QString::fromUtf8("bexol\n今日成功 15（限额 300）"));

  // Through the observer: an information message, and a tooltip that never reads "15/300"
  // beside "上限".
  auto tray = std::make_shared<FakeTray>();
  TrayPassObserver(tray, nullptr, [shopCap] { return shopCap; })(ended(PassEnd::DailyCap, next));
  ASSERT_EQ(tray->warnings.size(), 1u);
  EXPECT_FALSE(tray->warnings[0]);
  EXPECT_TRUE(tray->tip.contains(QString::fromUtf8("今日成功 15（限额 300）\n商城上限已到"))) << tray->tip.toStdString();
}

}  // namespace
}  // namespace bexol::testing
