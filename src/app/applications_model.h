#pragma once
// The applications of the history as a table model over the whole file: it counts the rows
// the sort and filter select and serves them by pages that it reads when the view asks for
// a row (a cache of pages around what is shown), so the scroll bar spans every row and
// Ctrl+End reaches the oldest. Every reading of one reload is bounded by the last id when
// it began: a pass writing meanwhile shifts no page. Sort and filter go into the query (a
// million rows never come into memory to be sorted), every query runs on the reader's
// thread, and an answer that a newer sort or filter made stale is dropped.
#include <QAbstractTableModel>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/history_reader.h"
#include "history/history_store.h"

namespace bexol {

// Rows read at a time, and how many such pages are kept around what the view shows.
inline constexpr int kApplicationsPage = 1000;
inline constexpr int kCachedPages = 24;

enum ApplicationsColumn { kSentColumn, kIdColumn, kNameColumn, kPriceColumn, kUnitsColumn, kEndsColumn,
                          kVerdictColumn, kMessageColumn, kApplicationsColumnCount };

// The word a view shows for a verdict.
QString VerdictText(HistoryVerdict verdict);
// The result column: the verdict, and 中选 when the trial is among the wins.
QString ResultText(const history::StoredApplication& application);

class ApplicationsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Reads the history file at `path`; the first page is asked for at once. Times show in the
  // shop's zone, `zoneSeconds` east of UTC.
  ApplicationsModel(const std::string& path, int zoneSeconds, QObject* parent = nullptr);
  ~ApplicationsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // A row whose page is not in yet shows empty and asks for its page.
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

  // Only applications with this verdict; none: all.
  // `onlyWon`: only applications for trials the user won.
  void SetVerdictFilter(std::optional<HistoryVerdict> verdict, bool onlyWon = false);
  std::optional<HistoryVerdict> VerdictFilter() const { return query_.verdict; }
  // The sort, filter and search the rows are read with.
  const history::ApplicationQuery& Query() const { return query_; }
  // Only applications whose name holds `text` (UTF-8); "": all.
  void SetNameFilter(const std::string& text);
  // Reads the first page again (after a pass, or on the refresh button), the file reopened.
  void Refresh();

  // The row, or an empty one (rowId 0) while its page is on its way; asks for nothing.
  const history::StoredApplication& Application(int row) const;
  // Whether the row's page is in.
  bool HasRow(int row) const;
  // A page is on its way.
  bool Loading() const { return loading_ || !asked_.empty(); }
  // How many applications the sort and filter select; none until counted.
  std::optional<int64_t> Total() const { return total_; }
  // Why the file could not be read ("" when it could).
  const QString& Problem() const { return problem_; }

 signals:
  // A page came in (or the file could not be read), and after it the count.
  void Loaded();

 private:
  // Asks for the first page and the count of the current sort and filter; their answer
  // replaces the rows.
  void Reload();
  // Asks for the page unless it is in or on its way.
  void AskPage(int64_t page) const;
  void TakeFirst(int generation, int64_t upToId, std::vector<history::StoredApplication> rows, QString problem);
  void TakeCount(int generation, int64_t total);
  void TakePage(int generation, int64_t page, std::vector<history::StoredApplication> rows);

  std::unique_ptr<HistoryReader> reader_;  // ended first: its thread posts to this model
  int zoneSeconds_;
  history::ApplicationQuery query_;
  // Pages of kApplicationsPage rows by their number, and those asked for; filled from
  // const data(), as a view's reading fills a cache.
  mutable std::map<int64_t, std::vector<history::StoredApplication>> pages_;
  mutable std::set<int64_t> asked_;
  int64_t rows_ = 0;  // the rows the view sees: the first page's until counted, then the count
  int generation_ = 0;  // raised by every reload; older answers are dropped
  // The same, for the reader's thread: work queued for an older reload is skipped.
  std::shared_ptr<std::atomic<int>> latest_ = std::make_shared<std::atomic<int>>(0);
  bool loading_ = false;  // the first page of a reload is on its way
  std::optional<int64_t> total_;
  QString problem_;
};

}  // namespace bexol
