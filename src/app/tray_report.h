#pragma once
// Each pass's report in the notification area: a message when the pass ends (clicking it
// raises the window) and the icon's tooltip: the last report's line and, while the loop
// waits, the time of its next pass. Nothing happens where the desktop has no tray.
#include <QString>

#include <functional>
#include <memory>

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
inline constexpr const char* kTrayQuitItem = "退出";

// The tray menu's entries after 申请记录: 一条龙服务 and 循环闪电试用 click the window's own
// buttons (so they run what the buttons run, and only while the buttons could be clicked), 退出
// closes the window as its close box does.
void BindTrayMenu(MainWindow& window);

// Carries out a click on a message of the main window's icon.
void OpenTrayClick(MainWindow& window, const TrayClick& click);
// The main window's icon, looked up when a report comes (the icon is made during start-up).
std::shared_ptr<TrayMessages> WindowTray(MainWindow& window);
// The observer that shows every report through `tray`; a pass that told of wins shows
// their line instead, and a click opens the 申请记录 window's wins when that window is open,
// else the first won trial's page (on `context`'s trial site). `todayCount`, when given, gives the tooltip's line of today's count.
PassObserver TrayPassObserver(std::shared_ptr<TrayMessages> tray, const Context* context = nullptr,
                              std::function<QString()> todayCount = {});
// The tooltip for a report: "bexol", its line, today's count when given, and the next pass
// when there is one.
QString TrayToolTip(const PassReport& report, const QString& todayCount = {});

}  // namespace bexol
