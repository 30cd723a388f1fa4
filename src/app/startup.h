#pragma once
// Start and stop of the program: the creation handler that prepares the process-wide
// values and restores the user's settings into the window, and the handler that saves
// the limits and the filter words when the window is destroyed and ends the process.
#include <functional>
#include <string>

namespace bexol {

class Context;
class MainWindow;

// Ends the process; tests put their own in its place.
using ExitFunction = std::function<void(int code)>;
// Flushes the standard streams and leaves with std::quick_exit (no static destructors
// run under a live worker).
void QuitProcessAtOnce(int code);

inline constexpr const char* kDefaultFilterWords =
    "海鲜 厕所 护垫 情趣 私处 生鲜 性感 蕾丝 孕 幼儿 婴儿 产妇 手链 神油 精油 药 手机壳 钢化膜 30天";
inline constexpr const char* kDefaultQuantityLimit = "10";
inline constexpr const char* kDefaultPriceLimit = "30";

// The steps of the creation handler, in order.
void RunCreationHandler(Context& context, MainWindow& window);
// Binds the window to the stop request (its waits and its own requests end with it) and
// the destroy handler: raises the stop request, saves nu, pr and the filter words once
// start-up has restored them, then `exitProcess(0)` (130 after SIGINT).
void InstallDestroyHandler(Context& context, MainWindow& window, ExitFunction exitProcess = QuitProcessAtOnce);
// A stop signal (SIGTERM, SIGINT, SIGHUP): the stop request, then the window's normal close.
void CloseOnSignal(Context& context, MainWindow& window, int signalNumber);
// The saving part of the destroy handler.
void SaveOnDestroy(Context& context, MainWindow& window);

}  // namespace bexol
