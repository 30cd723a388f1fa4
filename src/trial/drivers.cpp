#include "trial/drivers.h"

#include <chrono>
#include <thread>

#include "account/login_session.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"
#include "text/convert.h"
#include "trial/activity_collector.h"
#include "trial/apply_pacing.h"
#include "trial/day_budget.h"
#include "trial/filters.h"
#include "trial/history_hooks.h"
#include "trial/loop_schedule.h"
#include "trial/page_count.h"
#include "trial/shop_time.h"
#include "trial/trial_requests.h"
#include "trial/wins.h"

namespace bexol {
namespace {

constexpr int64_t kLoopPauseMinutes = 50;
constexpr int kMinutesUnit = 2;
constexpr int kKeepAliveMilliseconds = 300000;
constexpr int kIdlePollMilliseconds = 20;

// The login button stays disabled once the user has logged in.
bool LoggedIn(Desk& desk) { return !desk.IsEnabled(controls::kLoginButton); }

// Collect, filter, check and apply; a raised stop request ends the pass after any step.
// A day whose cap or limit is spent ends it before anything goes out; a dry run (no
// applying) still shows the rows.
PassReport RunPassSteps(Context& context, Desk& desk, PassSteps steps) {
  PassReport report;
  report.end = PassEnd::Stopped;
  ForgetBackOff(context);
  AnswerReading answers(context.Sites());
  if (steps.apply) {
    if (const std::optional<PassEnd> spent = TodayIsSpent(context, desk)) {
      report.end = *spent;
      return report;
    }
  }
  const CollectionOutcome collection = CollectActivities(context, desk);
  report.collected = desk.RowCount();
  if (context.StopRequested()) return report;
  if (collection.Failed()) {
    report.end = PassEnd::CollectFailed;
    return report;
  }
  RunFilters(desk);
  report.kept = desk.RowCount();
  if (context.StopRequested()) return report;
  const KnownRowsTally known = ApplyKnownRows(context, desk);
  report.skippedKnown = known.skipped;
  const CheckTally check = CheckAppliedState(context, desk, &answers);
  report.alreadyApplied = known.marked + check.marked;
  if (check.stopped || context.StopRequested()) return report;
  if (check.notLoggedIn) {
    MarkLoginLost(context, desk);
    report.end = PassEnd::NotLoggedIn;
    return report;
  }
  if (!steps.apply) {
    report.end = PassEnd::AllDone;
    return report;
  }
  const ApplyTally apply = ApplyAll(context, desk, &answers);
  report.applied = apply.applied;
  report.refused = apply.refused;
  report.throttled = apply.throttled;
  report.end = apply.end;
  if (report.end != PassEnd::Stopped && report.end != PassEnd::NotLoggedIn) {
    report.newWins = ReadAndTellWins(context, desk);
    if (context.LoginLost()) report.end = PassEnd::NotLoggedIn;  // the trial list met the login page
  }
  return report;
}

// The pass with its record in the history; a dry run applies for nothing and is not a pass there.
PassReport RunPass(Context& context, Desk& desk, std::string_view mode, PassSteps steps = {}) {
  ReopenHistory(context, desk);
  if (!steps.apply) return RunPassSteps(context, desk, steps);
  BeginPassRecord(context);
  const PassReport report = RunPassSteps(context, desk, steps);
  EndPassRecord(context, desk, report, mode);
  return report;
}

}  // namespace

PassReport RunOneStop(Context& context, Desk& desk, PassSteps steps) {
  PassReport report;
  report.end = PassEnd::NotLoggedIn;
  bool lostLogin = false;
  if (LoggedIn(desk)) {
    desk.AppendLog(Gbk("一条龙自动操作开始\r\n"));
    desk.SetEnabled(controls::kOneStopButton, false);
    report = RunPass(context, desk, "one-stop", steps);
    desk.AppendLog(PassReportLine(report) + "\r\n");
    context.ReportPass(report);
    lostLogin = report.end == PassEnd::NotLoggedIn;
  }
  desk.AppendLog(Gbk("一条龙自动操作完成\r\n"));
  // A lost login leaves the buttons as before a login.
  desk.SetEnabled(controls::kOneStopButton, !lostLogin);
  return report;
}

namespace {

// The passes of the loop until the stop request.
void RunLoopPasses(Context& context, Desk& desk) {
  while (!context.StopRequested()) {
    if (!LoggedIn(desk)) {
      context.Pause(desk, kLoopPauseMinutes, kMinutesUnit);
      continue;
    }
    desk.SetTimerPeriod(0);
    desk.AppendLog(Gbk("循环申请开始\r\n"));
    desk.SetEnabled(controls::kOneStopButton, false);
    desk.SetEnabled(controls::kLoopButton, false);
    PassReport report = RunPass(context, desk, "loop");
    desk.AppendLog(PassReportLine(report) + "\r\n");
    if (report.end == PassEnd::Stopped) {
      context.ReportPass(report);
      return;
    }
    const std::time_t now = context.WallTime();
    if (report.end == PassEnd::DailyCap) {
      // The cap holds until the shop's own midnight; the random minutes keep programs
      // from asking all at once.
      const int zone = ShopZoneOffsetSeconds(context.Sites());
      report.nextPass = NextShopMidnight(now, zone) + RandomCapDelaySeconds();
      desk.AppendLog(Gbk("今日已达上限，下一轮申请于 ") + Utf8ToGbk(ShopTimeLabelled(int64_t{*report.nextPass} * 1000, zone, context.WallMilliseconds())) +
                     Gbk(" 开始\r\n"));
    } else if (report.end == PassEnd::NotLoggedIn) {
      // No pass until a login succeeds: the loop waits below while the login button is enabled.
    } else {
      report.nextPass = now + kLoopPauseMinutes * 60;
      desk.AppendLog(Gbk("本次运行结束 50分钟后再次申请 期间会间断性联网保持活跃\r\n"));
    }
    desk.SetTimerPeriod(kKeepAliveMilliseconds);
    context.ReportPass(report);
    if (report.end == PassEnd::DailyCap) {
      PauseUntilWallTime(context, desk, *report.nextPass);
    } else {
      context.Pause(desk, kLoopPauseMinutes, kMinutesUnit);
    }
  }
}

}  // namespace

void RunApplyLoop(Context& context, Desk& desk) {
  // A second click inside the first loop's pause would start a second loop within it.
  desk.SetEnabled(controls::kLoopButton, false);
  const std::string categoryQuery = context.CategoryQuery();
  const bool categoriesAdjustable = desk.IsEnabled(controls::kCategoryLockButton);
  context.SetCategoryQuery("&activityType=3&activityState=0" + categoryQuery);
  desk.SetEnabled(controls::kCategoryLockButton, false);
  struct Running {
    Context& context;
    explicit Running(Context& c) : context(c) { context.SetLoopRunning(true); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running() { context.SetLoopRunning(false); }
  } running(context);
  FetchPageCount(context, desk);
  RunLoopPasses(context, desk);
  // A loop stopped while the program goes on leaves the window as before its click; a
  // closing window keeps its buttons off.
  if (context.ProgramStopping()) return;
  desk.SetTimerPeriod(0);
  context.SetCategoryQuery(categoryQuery);
  desk.SetEnabled(controls::kCategoryLockButton, categoriesAdjustable);
  desk.SetEnabled(controls::kOneStopButton, LoggedIn(desk));
  desk.SetEnabled(controls::kLoopButton, true);
}

bool StopApplyLoop(Context& context) {
  if (!context.LoopRunning()) return false;
  context.RequestWorkStop();
  return true;
}

void EndStoppedLoop(Context& context, Desk& desk) {
  // Page workers leave their abandoned requests within a fraction of a second; lowering the
  // stop before would let them go on filling the table.
  // A waiting wait returns at once under the stop: the events are pumped here, between naps.
  while (!context.Pool().IsIdle() && !context.ProgramStopping()) {
    desk.ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMilliseconds));
  }
  if (context.EndWorkStop()) desk.AppendLog(Gbk("循环申请已停止\r\n"));
}

}  // namespace bexol
