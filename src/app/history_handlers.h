#pragma once
// Where the main window meets the history: Ctrl+H and the tray menu's entry open the
// "申请记录" window; a pass that ends refreshes it and puts today's count into the tray's tip.
#include <QString>

#include "context/context.h"

namespace bexol {

class MainWindow;

inline constexpr const char* kHistoryShortcut = "Ctrl+H";

// "今日 N/300": today's successes on the shop's day against the daily limit; "今日 N"
// without a limit.
QString TodayCountText(Context& context, Desk& desk);
// The observer of the window's passes: the tray's report with today's count, and the
// history window read again when it is open.
PassObserver WindowPassObserver(Context& context, MainWindow& window);

}  // namespace bexol
