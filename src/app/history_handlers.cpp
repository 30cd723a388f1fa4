/*
 * Connects the main window with the history: today's count for the tray, the follow-up to a
 * finished pass, and the two ways to open the history window. The shortcut and the tray entry both
 * end in ShowHistoryWindow, which reuses a window that is already open.
 */
#include "app/history_handlers.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>

#include "app/gui_text.h"
#include "app/handlers.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/tray_report.h"
#include "trial/day_budget.h"
#include "trial/wins.h"

namespace bexol {

TodayCount TodayCountOf(Context& context, Desk& desk) { return {SuccessesToday(context), DailyLimitOf(desk)}; }

QString TodayCountText(Context& context, Desk& desk) { return TodayCountLine(TodayCountOf(context, desk)); }

void ShowTodayInTray(Context& context, MainWindow& window) {
  // TrayIcon() may be null, in which case there is no tooltip to set.
  if (QSystemTrayIcon* icon = window.TrayIcon()) icon->setToolTip(StartToolTip(TodayCountOf(context, window)));
}

PassObserver WindowPassObserver(Context& context, MainWindow& window) {
  PassObserver tray = TrayPassObserver(WindowTray(window), &context, [&context, &window] { return TodayCountOf(context, window); });
  // The returned observer holds references to the context and the window, so both must outlive it.
  // The tray observer is built once and moved in; the count is taken anew through its callback.
  return [tray = std::move(tray), &context, &window](const PassReport& report) {
    tray(report);
    // The window's log showed their line (and the tray its message, where there is one).
    MarkWinsTold(context, window, report.newWins);
    if (HistoryWindow* history = OpenHistoryWindow(window)) history->Refresh();
  };
}

void BindHistoryHandlers(Context& context, MainWindow& window) {
  auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(kHistoryShortcut)), &window);
  QObject::connect(shortcut, &QShortcut::activated, &window, [&context, &window] { ShowHistoryWindow(context, window); });
  QAction* entry = window.TrayMenu()->addAction(Ui(kHistoryWindowName));
  entry->setObjectName(Ui(kHistoryWindowName));
  QObject::connect(entry, &QAction::triggered, &window, [&context, &window] { ShowHistoryWindow(context, window); });
  BindTrayMenu(context, window);
}

}  // namespace bexol
