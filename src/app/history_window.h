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
enum HistoryTab { kApplicationsTab, kWinsTab };
// The day table covers the shop's days from this many days back to today.
inline constexpr int kHistoryDays = 14;

enum DayColumn { kDayDateColumn, kDaySentColumn, kDaySuccessColumn, kDayRefusedColumn, kDayThrottledColumn,
                 kDayCapColumn, kDayPassesColumn, kDayColumnCount };

class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  // A window of its own, owned by `main` (whose log takes the lines of a page not opened).
  HistoryWindow(Context& context, MainWindow& main);
  ~HistoryWindow() override;

  // Reads the figures, the first page and the wins again, the file reopened.
  void Refresh();
  // Turns to the page of the trials won.
  void ShowWins();

  ApplicationsModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  QTableWidget* DayTable() const { return days_; }
  QComboBox* VerdictBox() const { return verdictBox_; }
  QTabWidget* Tabs() const { return tabs_; }
  WinsTable* Wins() const { return wins_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 signals:
  // The day figures were shown (tests and the bench wait for it).
  void DaysShown();
  // The wins were shown.
  void WinsShown();

 private:
  void LoadDays();
  void ShowDays(const std::vector<history::DayFigures>& days);
  void LoadWins();
  void ShowStatus();
  QWidget* MakeApplicationsTab();
  QWidget* MakeWinsTab();
  // The trial page of an activity, as the row menu's 浏览 opens it.
  void Browse(const std::string& activityId);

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
  int dayGeneration_ = 0;
  int winsGeneration_ = 0;
};

// Shows the main window's history window, made when there is none, raised and activated.
HistoryWindow* ShowHistoryWindow(Context& context, MainWindow& main);
// The main window's history window while it is open, else nullptr.
HistoryWindow* OpenHistoryWindow(MainWindow& main);

}  // namespace bexol
