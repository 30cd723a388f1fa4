#include "app/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/history_handlers.h"
#include "app/main_window.h"
#include "app/pumping_transfer.h"
#include "app/window_session.h"
#include "context/context.h"
#include "context/stop_status.h"
#include "desk/control_names.h"
#include "settings/filter_words_file.h"
#include "trial/history_hooks.h"

namespace bexol {
namespace {

// Window properties shared by the creation handler, the signal close and the destroy handler.
constexpr const char* kSettingsRestored = "bexolSettingsRestored";
constexpr const char* kExitCode = "bexolExitCode";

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
  // A close meanwhile is not put off: it raises the stop request, which ends the request in
  // flight, and the steps left are skipped. The user's input waits until start-up is over.
  window.BlockInput(true);
  SessionStartSteps steps;
  steps.afterCategoryIds = [&window] { window.ShowTrayIcon(); };
  // From here on the boxes hold the user's values, so a close may save them.
  steps.afterSettingsRestored = [&window] { window.setProperty(kSettingsRestored, true); };
  // A stored session (the window's last, or bexol-cli login's) needs no login page; one
  // the shop has dropped since is found out by the first request, as any lost login is.
  const bool stored = HasStoredWindowSession(context);
  if (stored) steps.loginPageLoads = 0;
  if (!StartSession(context, window, steps)) return;
  if (stored) RestoreWindowSession(context, window);
  ShowTodayInTray(context, window);  // the day's count from the history, before any pass
  window.BlockInput(false);
}

void SaveOnDestroy(Context& context, MainWindow& window) {
  Desk& desk = window;
  context.Settings().WriteSetting("user", "nu", desk.ControlText(controls::kQuantityLimitBox));
  context.Settings().WriteSetting("user", "pr", PriceLimitToSave(context, desk));
  context.Settings().WriteSetting("user", kDailyLimitKey, desk.ControlText(controls::kDailyLimitBox));
  context.Settings().WriteSetting("user", kSkipKnownKey, desk.IsChecked(controls::kSkipKnownBox) ? "1" : "0");
  WriteFilterWordsFile(desk.ControlText(controls::kFilterWordsBox), context.FilterWordsPath());
  WriteFilterWordsFile(desk.ControlText(controls::kKeepWordsBox), context.KeepWordsPath());
  StoreWindowSessionIfChanged(context, window);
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
  window.setProperty(kExitCode, ExitStatusAfterSignal(signalNumber));
  context.RequestStop();
  window.close();
}

}  // namespace bexol
