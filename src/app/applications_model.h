#pragma once
// The applications of the history as a table model that reads the file page by page: the
// newest kApplicationsPage rows first, the next page when the view scrolls to the end. Sort
// and filter go into the query (a million rows never come into memory to be sorted), and
// every query runs on the reader's thread; an answer that a newer sort or filter made stale
// is dropped.
#include <QAbstractTableModel>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/history_reader.h"
#include "history/history_store.h"

namespace bexol {

inline constexpr int kApplicationsPage = 5000;
// The first page comes in two parts: a screenful and more for the first paint, then the rest.
inline constexpr int kFirstPaintRows = 200;

enum ApplicationsColumn { kSentColumn, kIdColumn, kNameColumn, kPriceColumn, kUnitsColumn, kEndsColumn,
                          kVerdictColumn, kMessageColumn, kApplicationsColumnCount };

// The word a view shows for a verdict.
QString VerdictText(HistoryVerdict verdict);

class ApplicationsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Reads the history file at `path`; the first page is asked for at once.
  explicit ApplicationsModel(const std::string& path, QObject* parent = nullptr);
  ~ApplicationsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // Only applications with this verdict; none: all.
  void SetVerdictFilter(std::optional<HistoryVerdict> verdict);
  std::optional<HistoryVerdict> VerdictFilter() const { return query_.verdict; }
  // The sort, filter and search the rows are read with.
  const history::ApplicationQuery& Query() const { return query_; }
  // Only applications whose name holds `text` (UTF-8); "": all.
  void SetNameFilter(const std::string& text);
  // Reads the first page again (after a pass, or on the refresh button), the file reopened.
  void Refresh();

  const history::StoredApplication& Application(int row) const { return rows_[static_cast<size_t>(row)]; }
  // A page is on its way.
  bool Loading() const { return loading_; }
  // How many applications the sort and filter select; none until counted.
  std::optional<int64_t> Total() const { return total_; }
  // Why the file could not be read ("" when it could).
  const QString& Problem() const { return problem_; }

 signals:
  // A page came in (or the file could not be read), and after it the count.
  void Loaded();

 private:
  // Asks for the first page of the current sort and filter; its answer replaces the rows.
  void Reload();
  void RequestPage(int64_t offset, int64_t limit);
  void TakePage(int generation, int64_t offset, int64_t limit, std::vector<history::StoredApplication> rows,
                QString problem);

  std::unique_ptr<HistoryReader> reader_;  // ended first: its thread posts to this model
  history::ApplicationQuery query_;
  std::vector<history::StoredApplication> rows_;
  int generation_ = 0;  // raised by every reload; older answers are dropped
  // The same, for the reader's thread: work queued for an older reload is skipped.
  std::shared_ptr<std::atomic<int>> latest_ = std::make_shared<std::atomic<int>>(0);
  bool loading_ = false;
  bool exhausted_ = false;  // the last page came back short
  std::optional<int64_t> total_;
  QString problem_;
};

}  // namespace bexol
