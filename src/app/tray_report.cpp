#include "app/tray_report.h"

#include <QSystemTrayIcon>

#include "app/gui_text.h"
#include "app/main_window.h"
#include "trial/loop_schedule.h"

namespace bexol {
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
      QObject::connect(icon, &QSystemTrayIcon::messageClicked, window, [window] {
        window->showNormal();
        window->raise();
        window->activateWindow();
      });
      connected_ = icon;
    }
    icon->showMessage(title, text, warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
  }

  void SetToolTip(const QString& text) override {
    if (QSystemTrayIcon* icon = window_.TrayIcon()) icon->setToolTip(text);
  }

 private:
  MainWindow& window_;
  QSystemTrayIcon* connected_ = nullptr;  // the icon whose click already raises the window
};

}  // namespace

std::shared_ptr<TrayMessages> WindowTray(MainWindow& window) { return std::make_shared<MainWindowTray>(window); }

QString TrayToolTip(const PassReport& report, const QString& todayCount) {
  QString tip = QStringLiteral("bexol\n") + FromGbk(PassReportLine(report));
  if (!todayCount.isEmpty()) tip += QLatin1Char('\n') + todayCount;
  if (report.nextPass) tip += Ui("\n下一轮：") + QString::fromStdString(LocalTimeText(*report.nextPass));
  return tip;
}

PassObserver TrayPassObserver(std::shared_ptr<TrayMessages> tray, std::function<QString()> todayCount) {
  return [tray = std::move(tray), todayCount = std::move(todayCount)](const PassReport& report) {
    if (!tray->HasTray()) return;
    tray->SetToolTip(TrayToolTip(report, todayCount ? todayCount() : QString()));
    // A stop comes with the window closing: nothing left to tell.
    if (report.end == PassEnd::Stopped) return;
    tray->ShowMessage(QStringLiteral("bexol"), FromGbk(PassReportLine(report)), report.end != PassEnd::AllDone);
  };
}

}  // namespace bexol
