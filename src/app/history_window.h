#pragma once
// The "申请记录" window: on one page the figures of the shop's last days on top and the
// applications below, on the other the trials won; all read from the settings folder's history
// file in read-only mode, beside a pass that writes it. One window per main window, made on
// first use and gone when closed.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace bexol {

class ApplicationsModel;
class Context;
class HistoryReader;
class MainWindow;
class WinsTable;

inline constexpr const char* kHistoryWindowName = "申请记录";
inline constexpr const char* kHistoryVerdictBox = "结果筛选";
inline constexpr const char* kHistoryRefreshButton = "刷新记录";
inline constexpr const char* kHistoryDayTable = "每日统计";
inline constexpr const char* kHistoryTable = "申请列表";
inline constexpr const char* kHistoryStatus = "记录状态";
inline constexpr const char* kHistoryPages = "记录页";
inline constexpr const char* kHistorySearchBox = "名称搜索";
inline constexpr const char* kHistoryExportButton = "导出记录";
inline constexpr const char* kHistoryNotice = "记录提示";
inline constexpr const char* kHistoryZoneNote = "时区说明";
inline constexpr const char* kHistoryBrowseItem = "打开试用页面";
inline constexpr const char* kHistoryCopyItem = "复制行";
// How often the window looks whether the file changed (a pass of this or another process).
inline constexpr int kHistoryChangeCheckMs = 1000;
// How long typing in the search box may pause before the query runs.
inline constexpr int kHistorySearchDelayMs = 250;
enum HistoryTab { kApplicationsTab, kWinsTab };
// The day table covers the shop's days from this many days back to today.
inline constexpr int kHistoryDays = 14;

// The parts of a day's applications stand in the order of SummaryParts, after the sent count.
enum DayColumn { kDayDateColumn, kDaySentColumn, kDaySuccessColumn, kDayRefusedColumn, kDayThrottledColumn,
                 kDayCapCountColumn, kDayLoginColumn, kDayNoAnswerColumn, kDayWinsColumn, kDayCapColumn,
                 kDayPassesColumn, kDayColumnCount };

class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  // A window of its own, owned by `main` (whose log takes the lines of a page not opened).
  HistoryWindow(Context& context, MainWindow& main);
  ~HistoryWindow() override;

  // Reads the figures, the first page and the wins again, the file reopened.
  void Refresh();
  // Looks whether the file changed and, once it did, reads it again keeping the selected
  // rows and the scroll position. The window's timer calls it every interval.
  void CheckForChange();
  void SetChangeCheckInterval(int milliseconds);
  // Writes every application the filter, the search and the order select to `path` as CSV
  // (UTF-8, a title line first); the result shows in the window's notice line.
  void ExportTo(const QString& path);
  // The selected rows, one a line, cells separated by tabs (what Ctrl+C puts on the clipboard).
  QString SelectedRowsText() const;
  // Turns to the page of the trials won.
  void ShowWins();

  ApplicationsModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  QTableWidget* DayTable() const { return days_; }
  QComboBox* VerdictBox() const { return verdictBox_; }
  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* SearchBox() const { return search_; }
  QMenu* RowMenu() const { return rowMenu_; }
  QLabel* Notice() const { return notice_; }
  // "按商城时间 UTC+8", hidden when the machine's zone is the shop's.
  QLabel* ZoneNote() const { return zoneNote_; }
  WinsTable* Wins() const { return wins_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 signals:
  // The day figures were shown (tests and the bench wait for it).
  void DaysShown();
  // The wins were shown.
  void WinsShown();
  // An export ended (its line is in the notice).
  void Exported();

 private:
  void LoadDays();
  void ShowDays(const std::vector<PeriodSummary>& days);  // oldest first
  void LoadWins();
  void ShowStatus();
  QWidget* MakeApplicationsTab();
  QWidget* MakeWinsTab();
  // The trial page of an activity; what cannot be opened is said in the notice line.
  void Browse(const std::string& activityId);
  void SayNotice(const QString& text);
  void ChooseExportFile();
  void CopySelectedRows();
  // A reading after a change: the rows selected and the scroll position come back.
  void FollowChange();
  void RestoreView();
  // The day table as tall as its rows, up to a share of the page.
  void FitDayTable();

  Context& context_;
  MainWindow& main_;
  std::string path_;
  std::unique_ptr<HistoryReader> reader_;  // ended first: its thread posts to this window
  ApplicationsModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  QTableWidget* days_ = nullptr;
  QComboBox* verdictBox_ = nullptr;
  QLabel* status_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  WinsTable* wins_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* zoneNote_ = nullptr;
  QMenu* rowMenu_ = nullptr;
  QTimer* changeTimer_ = nullptr;
  QTimer* searchTimer_ = nullptr;
  QSplitter* split_ = nullptr;
  int dayGeneration_ = 0;
  int winsGeneration_ = 0;
  bool checking_ = false;       // a change check is on the reader's thread
  bool changePending_ = false;  // a change seen, its reading not started yet
  // What a reading after a change brings back.
  bool restoring_ = false;
  std::vector<int64_t> keptRows_;  // row ids of the selected rows
  int64_t keptCurrent_ = 0;
  int keptScroll_ = 0;
};

// Shows the main window's history window, made when there is none, raised and activated.
HistoryWindow* ShowHistoryWindow(Context& context, MainWindow& main);
// The main window's history window while it is open, else nullptr.
HistoryWindow* OpenHistoryWindow(MainWindow& main);

}  // namespace bexol
