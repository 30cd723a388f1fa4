#include "desk/control_names.h"
#include "trial/drivers.h"

#include "context/context.h"
#include "desk/desk.h"
#include "text/convert.h"
#include "trial/activity_collector.h"
#include "trial/filters.h"
#include "trial/page_count.h"
#include "trial/trial_requests.h"

namespace bexol {
namespace {

constexpr int64_t kLoopPauseMinutes = 50;
constexpr int kMinutesUnit = 2;
constexpr int kKeepAliveMilliseconds = 300000;

// The login button stays disabled once the user has logged in.
bool LoggedIn(Desk& desk) { return !desk.IsEnabled(controls::kLoginButton); }

void RunChain(Context& context, Desk& desk) {
  CollectActivities(context, desk);
  RunFilters(desk);
  CheckAppliedState(context, desk);
  ApplyAll(context, desk);
}

}  // namespace

void RunOneStop(Context& context, Desk& desk) {
  if (LoggedIn(desk)) {
    desk.AppendLog(Gbk("一条龙自动操作开始\r\n"));
    desk.SetEnabled(controls::kOneStopButton, false);
    RunChain(context, desk);
  }
  desk.AppendLog(Gbk("一条龙自动操作完成\r\n"));
  desk.SetEnabled(controls::kOneStopButton, true);
}

void RunApplyLoop(Context& context, Desk& desk) {
  // A second click inside the first loop's pause would start a second loop within it.
  desk.SetEnabled(controls::kLoopButton, false);
  context.SetCategoryQuery("&activityType=3&activityState=0" + context.CategoryQuery());
  desk.SetEnabled(controls::kCategoryLockButton, false);
  FetchPageCount(context, desk);
  while (!context.StopRequested()) {
    if (LoggedIn(desk)) {
      desk.SetTimerPeriod(0);
      desk.AppendLog(Gbk("循环申请开始\r\n"));
      desk.SetEnabled(controls::kOneStopButton, false);
      desk.SetEnabled(controls::kLoopButton, false);
      RunChain(context, desk);
      desk.AppendLog(Gbk("本次运行结束 50分钟后再次申请 期间会间断性联网保持活跃\r\n"));
      desk.SetTimerPeriod(kKeepAliveMilliseconds);
    }
    context.Pause(desk, kLoopPauseMinutes, kMinutesUnit);
  }
}

}  // namespace bexol
