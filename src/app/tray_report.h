#pragma once
// Each pass's report in the notification area: a message when the pass ends (clicking it
// raises the window) and the icon's tooltip: the last report's line and, while the loop
// waits, the time of its next pass. Nothing happens where the desktop has no tray.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "context/context.h"

namespace bexol {

class MainWindow;

// What a click on the next message opens.
struct TrayClick {
  QString url;        // a web page; "" raises the main window
  bool wins = false;  // the 申请记录 window's wins instead, when that window is open
};

// What a pass report needs of a notification-area icon.
class TrayMessages {
 public:
  virtual ~TrayMessages() = default;
  virtual bool HasTray() const = 0;
  virtual void ShowMessage(const QString& title, const QString& text, bool warning) = 0;
  virtual void SetToolTip(const QString& text) = 0;
  virtual void SetClickTarget(const TrayClick& /*click*/) {}
};

inline constexpr const char* kTrayOneStopItem = "一条龙服务";
inline constexpr const char* kTrayLoopItem = "循环闪电试用";
inline constexpr const char* kTrayStopLoopItem = "停止循环";
inline constexpr const char* kTrayQuitItem = "退出";

// The tray menu's entries after 申请记录: 一条龙服务 and 循环闪电试用 click the window's own
// buttons (so they run what the buttons run, and only while the buttons could be clicked),
// 停止循环 ends a running loop and leaves the program running, 退出 closes the window as its
// close box does.
void BindTrayMenu(Context& context, MainWindow& window);

// Carries out a click on a message of the main window's icon.
void OpenTrayClick(MainWindow& window, const TrayClick& click);
// The main window's icon, looked up when a report comes (the icon is made during start-up).
std::shared_ptr<TrayMessages> WindowTray(MainWindow& window);
// Today's figures as the tray tells them: the program's own daily limit and the shop's cap are
// two different things and are never said in one breath.
struct TodayCount {
  int successes = 0;  // successful applications of the shop's day
  int limit = 0;      // the program's daily limit; 0 for none
};
// "今日成功 15（限额 300）", "今日成功 15" without a limit.
QString TodayCountLine(const TodayCount& today);
// Why a pass that ended on the day's cap stopped: "已到每日限额" when the program's own limit is
// reached, else "商城上限已到" (the shop's answer). "" for any other end or without figures.
QString CapLine(const PassReport& report, const std::optional<TodayCount>& today);
// The message of a report: the wins' line, the lost login, a cap end as information ("今日已达上限，
// 明日 00:07 再试" with the next try when the loop has one), else the report's line. `warning`
// is set for ends the user may want to act on (throttled, a failed collection, a lost login);
// a pass refused because the cap was already met is no warning.
QString TrayMessageText(const PassReport& report, const std::optional<TodayCount>& today, bool* warning);

// The observer that shows every report through `tray`; a pass that told of wins shows
// their line instead, and a click opens the 申请记录 window's wins when that window is open,
// else the first won trial's page (on `context`'s trial site). `todayCount`, when given,
// gives the tooltip's line of today's count.
PassObserver TrayPassObserver(std::shared_ptr<TrayMessages> tray, const Context* context = nullptr,
                              std::function<TodayCount()> todayCount = {});
// The tooltip for a report: "bexol", its line, today's count when given, why a cap end
// stopped when given, and the next pass when there is one.
QString TrayToolTip(const PassReport& report, const QString& todayCount = {}, const QString& capLine = {});
// The tooltip before any pass: "bexol" and today's count.
QString StartToolTip(const TodayCount& today);

}  // namespace bexol
