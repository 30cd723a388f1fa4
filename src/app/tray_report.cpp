#include "app/tray_report.h"

#include <QAbstractButton>
#include <QAction>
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
#include "trial/wins.h"
#include "trial/loop_schedule.h"

namespace bexol {
namespace {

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

void BindTrayMenu(MainWindow& window) {
  QMenu* menu = window.TrayMenu();
  const struct {
    const char* item;
    const char* button;
  } entries[] = {{kTrayOneStopItem, controls::kOneStopButton}, {kTrayLoopItem, controls::kLoopButton}};
  for (const auto& entry : entries) {
    QAction* action = menu->addAction(Ui(entry.item));
    action->setObjectName(Ui(entry.item));
    auto* button = window.findChild<QAbstractButton*>(Ui(entry.button));
    QObject::connect(menu, &QMenu::aboutToShow, action, [&window, action, button] { action->setEnabled(Clickable(window, button)); });
    // After the menu has closed: the button's handler may run a whole pass in a nested loop.
    QObject::connect(action, &QAction::triggered, &window, [&window, button] {
      QTimer::singleShot(0, &window, [&window, button] {
        if (Clickable(window, button)) button->click();
      });
    });
  }
  menu->addSeparator();
  QAction* quit = menu->addAction(Ui(kTrayQuitItem));
  quit->setObjectName(Ui(kTrayQuitItem));
  QObject::connect(quit, &QAction::triggered, &window, [&window] { QTimer::singleShot(0, &window, &QWidget::close); });
}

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

class MainWindowTray : public TrayMessages {
 public:
  explicit MainWindowTray(MainWindow& window) : window_(window) {}

  bool HasTray() const override { return window_.TrayIcon() != nullptr; }

  void ShowMessage(const QString& title, const QString& text, bool warning) override {
    QSystemTrayIcon* icon = window_.TrayIcon();
    if (!icon) return;
    if (icon != connected_) {
      MainWindow* window = &window_;
      QObject::connect(icon, &QSystemTrayIcon::messageClicked, window, [window, click = click_] { OpenTrayClick(*window, *click); });
      connected_ = icon;
    }
    icon->showMessage(title, text, warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
  }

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

QString TrayToolTip(const PassReport& report, const QString& todayCount) {
  QString tip = QStringLiteral("bexol\n") + FromGbk(PassReportLine(report));
  if (!todayCount.isEmpty()) tip += QLatin1Char('\n') + todayCount;
  if (report.nextPass) tip += Ui("\n下一轮：") + QString::fromStdString(LocalTimeText(*report.nextPass));
  return tip;
}

PassObserver TrayPassObserver(std::shared_ptr<TrayMessages> tray, const Context* context,
                              std::function<QString()> todayCount) {
  return [tray = std::move(tray), context, todayCount = std::move(todayCount)](const PassReport& report) {
    if (!tray->HasTray()) return;
    tray->SetToolTip(TrayToolTip(report, todayCount ? todayCount() : QString()));
    // A stop comes with the window closing: nothing left to tell.
    if (report.end == PassEnd::Stopped) return;
    if (report.end != PassEnd::NotLoggedIn && !report.newWins.empty()) {
      tray->SetClickTarget({context ? QString::fromStdString(WinPageUrl(*context, report.newWins.front())) : QString(), true});
      tray->ShowMessage(QStringLiteral("bexol"), FromGbk(WinLogLine(report.newWins)).trimmed(), false);
      return;
    }
    tray->SetClickTarget({});
    const QString text =
        report.end == PassEnd::NotLoggedIn ? Ui("登录已失效，请重新登录") : FromGbk(PassReportLine(report));
    tray->ShowMessage(QStringLiteral("bexol"), text, report.end != PassEnd::AllDone);
  };
}

}  // namespace bexol
