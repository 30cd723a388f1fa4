#include "trial/session_start.h"

#include <string>
#include <vector>

#include "account/login_session.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"
#include "remote/hosted_service.h"
#include "settings/filter_words_file.h"
#include "text/convert.h"
#include "trial/category_table.h"
#include "trial/history_hooks.h"
#include "trial/page_count.h"

namespace bexol {
namespace {

constexpr int kPoolWorkers = 5;

void FillCategoryIds(Context& context) {
  std::vector<std::string> ids;
  for (const Category& c : CategoryTable()) ids.emplace_back(c.ids);
  context.SetCategoryIds(std::move(ids));
}

// One line naming the sites the installation left out; they are never contacted.
void ReportMissingSites(Context& context, Desk& desk) {
  const std::vector<std::string> missing = MissingSites(context.Sites());
  if (missing.empty()) return;
  std::string line = Gbk("未配置的站点（不会访问）：");
  for (size_t i = 0; i < missing.size(); ++i) line += (i ? " " : "") + missing[i];
  desk.AppendLog(line + "\r\n");
}

// A shop time zone that is not understood is not guessed at: the default day holds.
void ReportRejectedDayZone(Context& context, Desk& desk) {
  if (!context.Sites().dayZoneRejected) return;
  desk.AppendLog(Gbk("站点文件的 day_zone 无法识别：") + context.Sites().dayZone + Gbk("，按 +08:00 计算商店的日期\r\n"));
}

// The workers start while pending desk events keep being dispatched.
void StartPool(Context& context, Desk& desk) {
  context.Pool().Start(kPoolWorkers, [&desk] { desk.ProcessEvents(); });
}

void RestoreSettings(Context& context, Desk& desk, bool password) {
  const SettingsFile& settings = context.Settings();
  desk.SetControlText(controls::kAccountBox, settings.ReadSetting("user", "uid"));
  if (password) {
    std::string refusal;  // a key file open to other users: the box stays empty, the log says why
    desk.SetControlText(controls::kPasswordBox, settings.ReadPassword(&refusal));
    if (!refusal.empty()) desk.AppendLog(refusal + "\r\n");
  }
  desk.SetControlText(controls::kFilterWordsBox, ReadFilterWordsFile(context.FilterWordsPath()));
  desk.SetControlText(controls::kKeepWordsBox, ReadFilterWordsFile(context.KeepWordsPath()));
  desk.SetControlText(controls::kQuantityLimitBox, settings.ReadSetting("user", "nu"));
  desk.SetControlText(controls::kPriceLimitBox, settings.ReadSetting("user", "pr"));
  desk.SetControlText(controls::kDailyLimitBox, settings.ReadSetting("user", kDailyLimitKey));
  desk.SetChecked(controls::kSkipKnownBox, settings.ReadSetting("user", kSkipKnownKey) != "0");  // on unless turned off
}

void ApplyDefaults(Desk& desk) {
  const struct {
    const char* box;
    const char* text;
  } defaults[] = {{controls::kFilterWordsBox, kDefaultFilterWords},
                  {controls::kQuantityLimitBox, kDefaultQuantityLimit},
                  {controls::kPriceLimitBox, kDefaultPriceLimit},
                  {controls::kDailyLimitBox, kDefaultDailyLimitText}};
  for (const auto& d : defaults) {
    if (desk.ControlText(d.box).empty()) desk.SetControlText(d.box, Gbk(d.text));
  }
}

void RestoreCategoryMarks(Context& context, Desk& desk) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (context.Settings().ReadSetting(Gbk("分类"), std::to_string(i)) == "1") {
      desk.SetItemChecked(controls::kCategoryList, i, true);
    }
  }
}

}  // namespace

SessionStartSteps StoredSessionSteps(std::string frontEnd, bool countPages) {
  SessionStartSteps steps;
  steps.frontEnd = std::move(frontEnd);
  steps.fetchNotice = countPages;
  steps.countPages = countPages;
  steps.loginPageLoads = 0;
  steps.restorePassword = false;  // a stored session needs no password
  return steps;
}

SessionStartSteps LoginPageSteps(std::string frontEnd) {
  SessionStartSteps steps;
  steps.frontEnd = std::move(frontEnd);
  steps.fetchNotice = false;
  steps.countPages = false;
  steps.loginPageLoads = 1;
  steps.restorePassword = false;
  return steps;
}

bool StartSession(Context& context, Desk& desk, const SessionStartSteps& steps) {
  // A stop request meanwhile skips what is left: the request in flight ends with it.
  const auto stopped = [&context] { return context.StopRequested(); };
  FillCategoryIds(context);
  if (steps.afterCategoryIds) steps.afterCategoryIds();
  ReportMissingSites(context, desk);
  ReportRejectedDayZone(context, desk);
  if (steps.fetchNotice) FetchNotice(context, desk);
  context.SetPriceFetchEnabled(true);
  if (steps.countPages && !stopped()) FetchPageCount(context, desk);  // CategoryQuery is still empty: all categories
  if (!stopped()) StartPool(context, desk);
  context.Lock().Create(false);  // not owned, without a name
  if (stopped()) return false;
  RestoreSettings(context, desk, steps.restorePassword);
  OpenHistory(context, desk, steps.frontEnd);
  if (steps.afterSettingsRestored) steps.afterSettingsRestored();
  context.SetFollowShopFlag("0");
  for (int i = 0; i < steps.loginPageLoads && !stopped(); ++i) RefreshLoginPage(context, desk);
  ApplyDefaults(desk);
  if (stopped()) return false;
  desk.AppendLog(Gbk("加载分类数据\r\n"));
  RestoreCategoryMarks(context, desk);
  if (steps.beforeCategoryQuery) steps.beforeCategoryQuery();
  if (steps.countPages) BuildCategoryQuery(context, desk);  // ends with the second page count
  return !stopped();
}

}  // namespace bexol
