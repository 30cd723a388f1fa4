#include "desk/control_names.h"
#include "app/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "account/login_session.h"
#include "app/main_window.h"
#include "app/pumping_transfer.h"
#include "context/context.h"
#include "remote/hosted_service.h"
#include "settings/filter_words_file.h"
#include "text/convert.h"
#include "trial/category_table.h"
#include "trial/page_count.h"

namespace bexol {
namespace {

constexpr int kPoolWorkers = 5;
// Window properties shared by the creation handler, the signal close and the destroy handler.
constexpr const char* kSettingsRestored = "bexolSettingsRestored";
constexpr const char* kExitCode = "bexolExitCode";
// The status of a process ended by SIGINT, as shells report it.
constexpr int kInterruptedStatus = 130;

// The publisher's notice from the hosted data service.
void FetchStartupNotice(Context& context, Desk& desk) { FetchNotice(context, desk); }

// The workers start while window events keep being dispatched.
void StartPool(Context& context, Desk& desk, int workers) {
  context.Pool().Start(workers, [&desk] { desk.ProcessEvents(); });
}

// Not owned, without a name.
void CreateLock(Context& context) { context.Lock().Create(false); }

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

void RestoreSettings(Context& context, Desk& desk) {
  const SettingsFile& settings = context.Settings();
  desk.SetControlText(controls::kAccountBox, settings.ReadSetting("user", "uid"));
  std::string refusal;  // a key file open to other users: the box stays empty, the log says why
  desk.SetControlText(controls::kPasswordBox, settings.ReadPassword(&refusal));
  if (!refusal.empty()) desk.AppendLog(refusal + "\r\n");
  desk.SetControlText(controls::kFilterWordsBox, ReadFilterWordsFile(context.FilterWordsPath()));
  desk.SetControlText(controls::kQuantityLimitBox, settings.ReadSetting("user", "nu"));
  desk.SetControlText(controls::kPriceLimitBox, settings.ReadSetting("user", "pr"));
}

void ApplyDefaults(Desk& desk) {
  const struct {
    const char* box;
    const char* text;
  } defaults[] = {{controls::kFilterWordsBox, kDefaultFilterWords}, {controls::kQuantityLimitBox, kDefaultQuantityLimit}, {controls::kPriceLimitBox, kDefaultPriceLimit}};
  for (const auto& d : defaults) {
    if (desk.ControlText(d.box).empty()) desk.SetControlText(d.box, Gbk(d.text));
  }
}

void RestoreCategoryMarks(Context& context, Desk& desk) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (context.Settings().ReadSetting(Gbk("分类"), std::to_string(i)) == "1") desk.SetItemChecked(controls::kCategoryList, i, true);
  }
}

// The "-2" that the price service's captcha put into the box is the program's; the user's
// own limit from before it is what the next start should show.
std::string PriceLimitToSave(Context& context, Desk& desk) {
  std::string limit = desk.ControlText(controls::kPriceLimitBox);
  const std::optional<std::string> replaced = context.ReplacedPriceLimit();
  if (limit == "-2" && replaced) limit = *replaced;
  return limit;
}

}  // namespace

void QuitProcessAtOnce(int code) {
  std::fflush(nullptr);
  std::quick_exit(code);
}

void RunCreationHandler(Context& context, MainWindow& window) {
  Desk& desk = window;
  // A close meanwhile is not put off: it raises the stop request, which ends the request in
  // flight, and the steps below are skipped. The user's input waits until start-up is over.
  window.BlockInput(true);
  const auto stopped = [&context] { return context.StopRequested(); };
  FillCategoryIds(context);
  window.ShowTrayIcon();
  ReportMissingSites(context, desk);
  FetchStartupNotice(context, desk);
  context.SetPriceFetchEnabled(true);
  if (!stopped()) FetchPageCount(context, desk);  // CategoryQuery is still empty: all categories
  if (!stopped()) StartPool(context, desk, kPoolWorkers);
  CreateLock(context);
  if (stopped()) return;
  RestoreSettings(context, desk);
  // From here on the boxes hold the user's values, so a close may save them.
  window.setProperty(kSettingsRestored, true);
  context.SetFollowShopFlag("0");
  RefreshLoginPage(context, desk);
  if (!stopped()) RefreshLoginPage(context, desk);
  ApplyDefaults(desk);
  if (stopped()) return;
  desk.AppendLog(Gbk("加载分类数据\r\n"));
  RestoreCategoryMarks(context, desk);
  BuildCategoryQuery(context, desk);  // ends with the second page count
  window.BlockInput(false);
}

void SaveOnDestroy(Context& context, MainWindow& window) {
  Desk& desk = window;
  context.Settings().WriteSetting("user", "nu", desk.ControlText(controls::kQuantityLimitBox));
  context.Settings().WriteSetting("user", "pr", PriceLimitToSave(context, desk));
  WriteFilterWordsFile(desk.ControlText(controls::kFilterWordsBox), context.FilterWordsPath());
}

void InstallDestroyHandler(Context& context, MainWindow& window, ExitFunction exitProcess) {
  window.SetStopFlag(&context.StopFlag());
  context.SetTransferRunner([thread = std::make_shared<TransferThread>()](const std::function<void()>& transfer) {
    RunTransferPumping(*thread, transfer);
  });
  window.SetDestroyHandler([&context, &window, exitProcess = std::move(exitProcess)] {
    context.RequestStop();
    // A close before start-up restored the boxes saves nothing: empty boxes must not
    // replace the user's settings.
    if (window.property(kSettingsRestored).toBool()) SaveOnDestroy(context, window);
    exitProcess(window.property(kExitCode).toInt());
  });
}

void CloseOnSignal(Context& context, MainWindow& window, int signalNumber) {
  window.setProperty(kExitCode, signalNumber == SIGINT ? kInterruptedStatus : 0);
  context.RequestStop();
  window.close();
}

}  // namespace bexol
