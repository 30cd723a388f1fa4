/*
 * Shows the state of the passes in the system tray and lets the user act from there. BindTrayMenu
 * routes menu items to the window's own buttons, the loop stop and the window's close.
 * TrayPassObserver turns each pass report into a tooltip and, unless the pass was stopped, a
 * message; before showing one it stores a click target, which OpenTrayClick follows when the
 * message is clicked. The text functions depend just on their arguments and the clock, while
 * MainWindowTray does the work on the real icon.
 */
#include "app/tray_report.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "app/gui_text.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/table_commands.h"
#include "desk/control_names.h"
#include "trial/drivers.h"
#include "trial/loop_schedule.h"
#include "trial/wins.h"

namespace bexol {
namespace {

// showNormal brings back a hidden or minimised window; raise and activateWindow then put it in
// front and ask for the focus.
void Raise(QWidget& window) {
  window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace

namespace {

// Whether a person could click the button now: there, enabled and start-up over.
bool Clickable(MainWindow& window, QAbstractButton* button) { return button && button->isEnabled() && !window.InputBlocked(); }

}  // namespace

void BindTrayMenu(Context& context, MainWindow& window) {
  QMenu* menu = window.TrayMenu();
  const struct {
    const char* item;
    const char* button;
  } entries[] = {{kTrayOneStopItem, controls::kOneStopButton}, {kTrayLoopItem, controls::kLoopButton}};
  for (const auto& entry : entries) {
    QAction* action = menu->addAction(Ui(entry.item));
    action->setObjectName(Ui(entry.item));
    // Null when no button has this name; Clickable then returns false and the item stays disabled.
    auto* button = window.findChild<QAbstractButton*>(Ui(entry.button));
    // Worked out anew at each opening, as the button's state changes while the program runs.
    QObject::connect(menu, &QMenu::aboutToShow, action, [&window, action, button] { action->setEnabled(Clickable(window, button)); });
    // After the menu has closed: the button's handler may run a whole pass in a nested loop.
    QObject::connect(action, &QAction::triggered, &window, [&window, button] {
      QTimer::singleShot(0, &window, [&window, button] {
        // Checked again because the state may have changed since the menu opened. click() runs the
        // same handler as a real click.
        if (Clickable(window, button)) button->click();
      });
    });
  }
  QAction* stop = menu->addAction(Ui(kTrayStopLoopItem));
  stop->setObjectName(Ui(kTrayStopLoopItem));
  QObject::connect(menu, &QMenu::aboutToShow, stop, [&context, stop] { stop->setEnabled(context.LoopRunning()); });
  QObject::connect(stop, &QAction::triggered, &window, [&context] { StopApplyLoop(context); });
  menu->addSeparator();
  QAction* quit = menu->addAction(Ui(kTrayQuitItem));
  quit->setObjectName(Ui(kTrayQuitItem));
  // Put off to the event loop like the clicks above, so the close does not run inside the menu's
  // own signal.
  QObject::connect(quit, &QAction::triggered, &window, [&window] { QTimer::singleShot(0, &window, &QWidget::close); });
}

// Tries the targets in order: the history for wins, then the page, then the main window. When the
// history window cannot be opened, a win's click falls through to its page.
void OpenTrayClick(MainWindow& window, const TrayClick& click) {
  if (click.wins) {
    if (HistoryWindow* history = OpenHistoryWindow(window)) {
      history->ShowWins();
      Raise(*history);
      return;
    }
  }
  if (!click.url.isEmpty() && IsWebAddress(click.url.toStdString())) {
    QDesktopServices::openUrl(QUrl(click.url));
    return;
  }
  Raise(window);
}

namespace {

// Shows messages on the window's tray icon, which may be absent; each call asks the window for it
// again instead of relying on a stored one.
class MainWindowTray : public TrayMessages {
 public:
  explicit MainWindowTray(MainWindow& window) : window_(window) {}

  bool HasTray() const override { return window_.TrayIcon() != nullptr; }

  void ShowMessage(const QString& title, const QString& text, bool warning) override {
    QSystemTrayIcon* icon = window_.TrayIcon();
    if (!icon) return;
    // Connects once per icon: a connection per message would make a single click open its target
    // several times. The lambda shares ownership of the click target, so it can be read even after
    // this object is gone.
    if (icon != connected_) {
      MainWindow* window = &window_;
      QObject::connect(icon, &QSystemTrayIcon::messageClicked, window, [window, click = click_] { OpenTrayClick(*window, *click); });
      connected_ = icon;
    }
    icon->showMessage(title, text, warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
  }

  // Overwrites the shared value, not the pointer, so the connection already made sees the new
  // target.
  void SetClickTarget(const TrayClick& click) override { *click_ = click; }

  void SetToolTip(const QString& text) override {
    if (QSystemTrayIcon* icon = window_.TrayIcon()) icon->setToolTip(text);
  }

 private:
  MainWindow& window_;
  QSystemTrayIcon* connected_ = nullptr;  // the icon whose click already raises the window
  std::shared_ptr<TrayClick> click_ = std::make_shared<TrayClick>();
};

}  // namespace

std::shared_ptr<TrayMessages> WindowTray(MainWindow& window) { return std::make_shared<MainWindowTray>(window); }

QString TodayCountLine(const TodayCount& today) {
  QString line = Ui("今日成功 ") + QString::number(today.successes);
  if (today.limit > 0) line += Ui("（限额 ") + QString::number(today.limit) + Ui("）");
  return line;
}

QString CapLine(const PassReport& report, const std::optional<TodayCount>& today) {
  if (report.end != PassEnd::DailyCap || !today) return {};
  // Tells the user's own limit from the shop's: 5 successes with a limit of 5 is the user's, while
  // a limit of 0 means none is set and leaves the shop's.
  return today->limit > 0 && today->successes >= today->limit ? Ui("已到每日限额") : Ui("商城上限已到");
}

// Writes through `warning` in every case, so it must not be null. A finished pass and a reached
// daily cap are the two ends that are no warning.
QString TrayMessageText(const PassReport& report, const std::optional<TodayCount>& today, bool* warning) {
  *warning = report.end != PassEnd::AllDone && report.end != PassEnd::DailyCap;
  if (report.end == PassEnd::NotLoggedIn) return Ui("登录已失效，请重新登录");
  if (report.end != PassEnd::DailyCap) return FromGbk(PassReportLine(report));
  const bool ownLimit = today && today->limit > 0 && today->successes >= today->limit;
  QString text = ownLimit ? Ui("已到每日限额 ") + QString::number(today->limit) : Ui("今日已达上限");
  if (report.nextPass) {
    const QDateTime next = QDateTime::fromSecsSinceEpoch(*report.nextPass);
    // A next pass on today's date gets the bare time, without the word for tomorrow.
    const bool tomorrow = next.date() != QDate::currentDate();
    text += Ui("，") + (tomorrow ? Ui("明日 ") : QString()) + next.toString(QStringLiteral("HH:mm")) + Ui(" 再试");
  } else {
    text += Ui("，明日再试");
  }
  if (report.applied > 0) text += Ui("（本轮成功 ") + QString::number(report.applied) + Ui("）");
  return text;
}

QString TrayToolTip(const PassReport& report, const QString& todayCount, const QString& capLine) {
  QString tip = QStringLiteral("bexol\n") + FromGbk(PassReportLine(report));
  if (!todayCount.isEmpty()) tip += QLatin1Char('\n') + todayCount;
  if (!capLine.isEmpty()) tip += QLatin1Char('\n') + capLine;
  if (report.nextPass) tip += Ui("\n下一轮：") + QString::fromStdString(LocalTimeText(*report.nextPass));
  return tip;
}

QString StartToolTip(const TodayCount& today) { return QStringLiteral("bexol\n") + TodayCountLine(today); }

// The returned observer shares ownership of the tray but keeps a plain pointer to the context,
// which must outlive it. A null context leaves the win's page empty, and an empty `todayCount`
// leaves the day's count out of the texts.
PassObserver TrayPassObserver(std::shared_ptr<TrayMessages> tray, const Context* context,
                              std::function<TodayCount()> todayCount) {
  return [tray = std::move(tray), context, todayCount = std::move(todayCount)](const PassReport& report) {
    if (!tray->HasTray()) return;
    const std::optional<TodayCount> today = todayCount ? std::optional<TodayCount>(todayCount()) : std::nullopt;
    // Set before the check for a stop, so a stopped pass still updates the tooltip.
    tray->SetToolTip(TrayToolTip(report, today ? TodayCountLine(*today) : QString(), CapLine(report, today)));
    // A stop comes with the window closing: nothing left to tell.
    if (report.end == PassEnd::Stopped) return;
    // New wins replace the ordinary pass message. The target carries the first win's page as the
    // fallback for a history that does not open.
    if (report.end != PassEnd::NotLoggedIn && !report.newWins.empty()) {
      tray->SetClickTarget({context ? QString::fromStdString(WinPageUrl(*context, report.newWins.front())) : QString(), true});
      tray->ShowMessage(QStringLiteral("bexol"), FromGbk(WinLogLine(report.newWins)).trimmed(), false);
      return;
    }
    // Clears the target of an earlier win, so a click on this message just raises the window.
    tray->SetClickTarget({});
    bool warning = false;
    const QString text = TrayMessageText(report, today, &warning);
    tray->ShowMessage(QStringLiteral("bexol"), text, warning);
  };
}

}  // namespace bexol
