#pragma once
// Where the main window meets the history: Ctrl+H and the tray menu's entry open the
// "申请记录" window; a pass that ends refreshes it and puts today's count into the tray's tip.
#include <QString>

#include "app/tray_report.h"
#include "context/context.h"

namespace bexol {

class MainWindow;

inline constexpr const char* kHistoryShortcut = "Ctrl+H";

// Today's successes on the shop's day (from the history) and the daily limit of the box.
TodayCount TodayCountOf(Context& context, Desk& desk);
// "今日成功 N（限额 300）"; "今日成功 N" without a limit.
QString TodayCountText(Context& context, Desk& desk);
// The tray's tooltip before the first pass: today's count from the history.
void ShowTodayInTray(Context& context, MainWindow& window);
// The observer of the window's passes: the tray's report with today's count, and the
// history window read again when it is open.
PassObserver WindowPassObserver(Context& context, MainWindow& window);

}  // namespace bexol
