#pragma once
// The main window: the activity table on the left, the tab control with the log, the
// workflow buttons, the login area and the settings on the right. Every control carries
// its form name as objectName. The window is the Desk of the workflow.
#include <QTreeWidget>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "desk/desk.h"

class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace bexol {

class LogBox;
class IntegerKeyFilter;

// Position of the window and its client size: 1318 wide outside less a thin frame, and
// tall enough for the table's scroll bar, the progress bar and the bottom row (y 504, 32
// high) with a 4-pixel margin below.
inline constexpr int kWindowX = 50;
inline constexpr int kWindowY = 50;
inline constexpr int kClientWidth = 1312;
inline constexpr int kClientHeight = 540;
// How long appended rows may wait before the table takes them (about 30 times a second).
inline constexpr int kRowFlushMilliseconds = 33;

// The start of the message that a Desk call naming no control of the window logs.
inline constexpr const char* kUnknownControlMessage = "bexol: no control named ";

// The report-style activity table 超级列表框.
class ActivityTable : public QTreeWidget {
  Q_OBJECT
 public:
  explicit ActivityTable(QWidget* parent = nullptr);
  // The column as wide as its widest cell text, and never narrower than its title.
  void FitColumn(int column);
  // Appends the items and lays them out at once, so the view repaints once, not again
  // when its delayed layout runs.
  void AppendItems(const QList<QTreeWidgetItem*>& items);

 private:
  // The width the widest cell text of the column needs; 0 without rows.
  int WidestText(int column) const;
  // Some rows already lie below the visible ones (the vertical scroll bar is shown).
  bool RowsHiddenBelow() const;
};

class MainWindow : public QWidget, public Desk {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs when the window is being destroyed (closed by the user or by a signal).
  void SetDestroyHandler(std::function<void()> handler) { destroyHandler_ = std::move(handler); }
  // The program's stop request: every pumping wait of the window ends within a few tens of
  // milliseconds once it is raised. nullptr: waits run their time.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  // While blocked, the mouse, the keys and the wheel reach no widget of the program (start-up
  // runs); the window still paints and a close still closes it.
  void BlockInput(bool block);
  bool InputBlocked() const { return inputBlocker_ != nullptr; }
  // Runs on every tick of 时钟1.
  void SetTimerTickHandler(std::function<void()> handler) { timerTickHandler_ = std::move(handler); }
  // Binds a handler to the click of the named button or menu item; false when there is
  // no such control.
  bool OnClicked(std::string_view name, std::function<void()> handler);
  // The notification-area icon with the tip "bexol", when the desktop has a tray.
  void ShowTrayIcon();
  // That icon; nullptr where the desktop has no tray.
  QSystemTrayIcon* TrayIcon() const { return tray_.get(); }
  // The icon's menu (made with the window, so its entries can be bound before the icon is there).
  QMenu* TrayMenu() const { return trayMenu_.get(); }

  QMenu* RowMenu() const { return rowMenu_; }
  // The table with every appended row in it.
  ActivityTable* Table() const {
    FlushRows();
    return table_;
  }

  // Desk
  void ClearTable() override;
  int AppendRow(const TableRow& row) override;
  int AppendRows(const std::vector<TableRow>& rows) override;
  std::string CellText(int row, int column) override;
  void SetCellText(int row, int column, std::string_view text) override;
  int RowCount() override;
  void DeleteRow(int row) override;
  void MakeRowVisible(int row) override;
  int SelectedRow() override;
  void FitColumn(int column) override;
  RowKey KeyOfRow(int row) override;
  std::vector<RowKey> RowKeys() override;
  int IndexOfRow(RowKey key, int hint = -1) override;
  std::string CellTextOf(RowKey key, int hint, int column) override;
  bool SetCellTextOf(RowKey key, int hint, int column, std::string_view text) override;
  bool DeleteRowOf(RowKey key, int hint) override;
  bool MakeRowVisibleOf(RowKey key, int hint) override;
  void AppendLog(std::string_view text) override;
  std::string ControlText(std::string_view name) override;
  void SetControlText(std::string_view name, std::string_view text) override;
  bool IsChecked(std::string_view name) override;
  void SetChecked(std::string_view name, bool checked) override;
  bool IsItemChecked(std::string_view name, int item) override;
  void SetItemChecked(std::string_view name, int item, bool checked) override;
  bool IsEnabled(std::string_view name) override;
  void SetEnabled(std::string_view name, bool enabled) override;
  void SetProgress(int position) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetCaptchaPicture(std::string_view imageBytes) override;
  void SetTimerPeriod(int milliseconds) override;
  void ProcessEvents() override;
  bool WaitPumping(std::optional<int64_t> amount, int unit = 0) override;
  void PumpIfInput() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTable();
  void BuildBasicTab(QWidget* page);
  void BuildSettingsTab(QWidget* page);
  void BuildInfoTabs(QWidget* personalPage, QWidget* couponPage);
  void BuildBottomRow();
  void BuildRowMenu();
  void LayOut();

  // Runs `work` on the GUI thread and returns its result; from another thread the call
  // waits until the GUI thread has done it.
  template <typename Work>
  auto OnGuiThread(Work&& work) -> decltype(work());

  QWidget* Control(std::string_view name) const;
  // Puts the rows that AppendRows kept back into the table in one step.
  void FlushRows() const;
  void FlushProgress();
  // The item of a row by key (GUI thread), nullptr when it is gone.
  QTreeWidgetItem* ItemOf(RowKey key, int hint) const;

  ActivityTable* table_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTimer* timer_ = nullptr;
  LogBox* log_ = nullptr;
  QMenu* rowMenu_ = nullptr;
  IntegerKeyFilter* integerFilter_ = nullptr;
  std::unique_ptr<QMenu> trayMenu_;  // no parent: a tray menu is a window of its own
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::function<void()> destroyHandler_;
  std::function<void()> timerTickHandler_;
  RowKey lastRowKey_ = 0;
  RowKey firstLiveRowKey_ = 1;  // every key below it went with a ClearTable
  // Rows appended but not yet in the table: while pages arrive, the table takes them at
  // most every kRowFlushMilliseconds, so it repaints at a rate a person can see, not more.
  mutable QList<QTreeWidgetItem*> pendingRows_;
  std::optional<int> pendingProgress_;  // the progress bar's next position (same timer)
  QTimer* rowFlushTimer_ = nullptr;
  std::unique_ptr<QObject> inputBlocker_;
  const std::atomic<bool>* stop_ = nullptr;
  bool destroyed_ = false;
};

}  // namespace bexol
