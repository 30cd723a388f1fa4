#include "desk/control_names.h"
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/main_window.h"
#include "context/context.h"
#include "settings/filter_words_file.h"

namespace bexol {
namespace {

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
  window.HoldClose(true);
  SessionStartSteps steps;
  steps.afterCategoryIds = [&window] { window.ShowTrayIcon(); };
  StartSession(context, window, steps);
  window.HoldClose(false);
}

void SaveOnDestroy(Context& context, MainWindow& window) {
  Desk& desk = window;
  context.Settings().WriteSetting("user", "nu", desk.ControlText(controls::kQuantityLimitBox));
  context.Settings().WriteSetting("user", "pr", PriceLimitToSave(context, desk));
  WriteFilterWordsFile(desk.ControlText(controls::kFilterWordsBox), context.FilterWordsPath());
}

void InstallDestroyHandler(Context& context, MainWindow& window, ExitFunction exitProcess) {
  window.SetDestroyHandler([&context, &window, exitProcess = std::move(exitProcess)] {
    context.RequestStop();
    SaveOnDestroy(context, window);
    exitProcess(0);
  });
}

}  // namespace bexol
