/*
 * Shows a history file as table rows without holding them all in memory. Reload posts a job to the
 * reader, whose answers come back through PostBack: TakeFirst resets the model to the first page,
 * then TakeCount widens it to the full count. After that, data() reading a row whose page is
 * absent calls AskPage, and TakePage stores the answer and tells the view to read those rows
 * again. Answers carry the generation they were asked under and are dropped when it differs from
 * generation_, so a change of sort or filter must go through Reload.
 */
#include "app/applications_model.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "app/gui_text.h"
#include "context/period_summary.h"
#include "app/history_cells.h"

namespace bexol {
namespace {

constexpr std::array<const char*, kApplicationsColumnCount> kTitles = {"时间", "id", "名称", "价格", "数量", "结束时间", "结果", "信息"};
// Indexed, like kTitles, by ApplicationsColumn: a change in that enum's order must be made in both
// arrays, or a click on one title sorts by another column.
constexpr std::array<history::ApplicationColumn, kApplicationsColumnCount> kSortColumns = {
    history::ApplicationColumn::SentAt, history::ApplicationColumn::ActivityId, history::ApplicationColumn::Name,
    history::ApplicationColumn::Price,  history::ApplicationColumn::Units,      history::ApplicationColumn::EndsAt,
    history::ApplicationColumn::Verdict, history::ApplicationColumn::Message};

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString VerdictText(HistoryVerdict verdict) { return QString::fromUtf8(VerdictWordOf(verdict)); }

QString ResultText(const history::StoredApplication& a) {
  return a.won ? VerdictText(a.verdict) + Ui(" · 中选") : VerdictText(a.verdict);
}

ApplicationsModel::ApplicationsModel(const std::string& path, int zoneSeconds, QObject* parent)
    : QAbstractTableModel(parent), reader_(std::make_unique<HistoryReader>(path)), zoneSeconds_(zoneSeconds) {
  Reload();
}

// Members are destroyed in reverse order of declaration, so without this line reader_, declared
// first, would outlive the other fields.
ApplicationsModel::~ApplicationsModel() { reader_.reset(); }

int ApplicationsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_);
}

int ApplicationsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kApplicationsColumnCount; }

// Row 2345 is entry 345 of page 2. The reference points into the cache, so it is good only until
// that page is replaced or dropped.
const history::StoredApplication& ApplicationsModel::Application(int row) const {
  static const history::StoredApplication kNotYet;
  const auto page = pages_.find(row / kApplicationsPage);
  const size_t at = static_cast<size_t>(row % kApplicationsPage);
  return page != pages_.end() && at < page->second.size() ? page->second[at] : kNotYet;
}

bool ApplicationsModel::HasRow(int row) const { return Application(row).rowId != 0; }

QVariant ApplicationsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::TextAlignmentRole) {
    const int column = index.column();
    const bool number = column == kPriceColumn || column == kUnitsColumn;
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  }
  if (role != Qt::DisplayRole) return {};
  const history::StoredApplication& a = Application(index.row());
  if (a.rowId == 0) {
    AskPage(index.row() / kApplicationsPage);
    return {};
  }
  switch (index.column()) {
    case kSentColumn:
      return HistoryTimeText(a.sentAtMs, zoneSeconds_, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case kIdColumn:
      return FromUtf8(a.activityId);
    case kNameColumn:
      return OneLine(FromUtf8(a.name));
    case kPriceColumn:
      return CentsText(a.priceCents);
    case kUnitsColumn:
      return a.units ? QString::number(*a.units) : QString();
    case kEndsColumn:
      return a.endsAtMs ? HistoryTimeText(*a.endsAtMs, zoneSeconds_, QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    case kVerdictColumn:
      return ResultText(a);
    case kMessageColumn:
      return OneLine(FromUtf8(a.message));
    default:
      return {};
  }
}

QVariant ApplicationsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kApplicationsColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return Ui(kTitles[static_cast<size_t>(section)]);
}

void ApplicationsModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kApplicationsColumnCount) return;
  const history::ApplicationColumn by = kSortColumns[static_cast<size_t>(column)];
  const bool descending = order == Qt::DescendingOrder;
  if (by == query_.sortBy && descending == query_.descending) return;
  query_.sortBy = by;
  query_.descending = descending;
  Reload();
}

void ApplicationsModel::SetVerdictFilter(std::optional<HistoryVerdict> verdict, bool onlyWon) {
  if (verdict == query_.verdict && onlyWon == query_.onlyWon) return;
  query_.verdict = verdict;
  query_.onlyWon = onlyWon;
  Reload();
}

void ApplicationsModel::SetNameFilter(const std::string& text) {
  if (text == query_.nameContains) return;
  query_.nameContains = text;
  Reload();
}

void ApplicationsModel::Refresh() {
  reader_->Reopen();
  Reload();
}

void ApplicationsModel::Reload() {
  // Raised before the running query is interrupted, so whatever that query still returns carries
  // an older generation and is dropped.
  latest_->store(++generation_);
  // The rows shown stay until the new first page replaces them, so the view does not flash empty.
  reader_->InterruptRunning();
  total_.reset();
  asked_.clear();
  // Until TakeFirst clears this, AskPage refuses: the rows still on view belong to the old query,
  // and pages of the new one must not be mixed in with them.
  loading_ = true;
  history::ApplicationQuery query = query_;
  query.offset = 0;
  query.limit = kApplicationsPage;
  const int generation = generation_;
  // The job compares against the shared atomic because it runs on the reader's thread; generation_
  // is a plain int and stays with the model's thread.
  reader_->Post([this, query, generation, latest = latest_](history::HistoryStore* store, const std::string& error) mutable {
    if (generation != latest->load()) return;
    std::vector<history::StoredApplication> rows;
    const int64_t upToId = store ? store->LastApplicationId() : 0;
    query.upToId = upToId;
    if (store) rows = store->Applications(query);
    PostBack(this, [this, generation, upToId, rows = std::move(rows), problem = store ? QString() : FromUtf8(error)]() mutable {
      TakeFirst(generation, upToId, std::move(rows), std::move(problem));
    });
    // The count (a scan of the file under a filter) comes once the first page is in, so the
    // page is not kept waiting for it.
    if (!store || generation != latest->load()) return;
    const int64_t total = store->CountApplications(query);
    PostBack(this, [this, generation, total] { TakeCount(generation, total); });
  });
}

void ApplicationsModel::AskPage(int64_t page) const {
  // A failed insert means the page is already on its way, so a view painting many empty rows sends
  // one request per page.
  if (loading_ || pages_.count(page) || !asked_.insert(page).second) return;
  history::ApplicationQuery query = query_;
  const int64_t first = page * kApplicationsPage;
  const int64_t end = std::min<int64_t>(first + kApplicationsPage, rows_);
  query.limit = end - first;
  // A page in the far half is read from the far end: the offset never steps over more
  // than half the rows.
  query.fromEnd = total_ && first > *total_ / 2;
  // With 10500 rows, page 9 covers 9000 to 9999; 9000 is past 5250, so it is read from the end at
  // offset 10500 - 10000 = 500. Page 10 holds the last 500 rows, at offset 0.
  query.offset = query.fromEnd ? *total_ - end : first;
  const int generation = generation_;
  // The model itself is never const; data() is, as Qt declares it.
  auto* self = const_cast<ApplicationsModel*>(this);
  reader_->Post([self, query, page, generation, latest = latest_](history::HistoryStore* store, const std::string&) {
    if (generation != latest->load() || !store) return;
    std::vector<history::StoredApplication> rows = store->Applications(query);
    PostBack(self, [self, generation, page, rows = std::move(rows)]() mutable {
      self->TakePage(generation, page, std::move(rows));
    });
  });
}

void ApplicationsModel::TakeFirst(int generation, int64_t upToId, std::vector<history::StoredApplication> rows,
                                  QString problem) {
  if (generation != generation_) return;
  loading_ = false;
  problem_ = std::move(problem);
  beginResetModel();
  pages_.clear();
  asked_.clear();
  // Later pages copy query_, so this carries the first page's bound over to them; without it a row
  // added since could shift their offsets.
  query_.upToId = upToId;
  rows_ = static_cast<int64_t>(rows.size());
  if (!rows.empty()) pages_.emplace(0, std::move(rows));
  endResetModel();
  emit Loaded();
}

void ApplicationsModel::TakeCount(int generation, int64_t total) {
  if (generation != generation_) return;
  total_ = total;
  // With 1000 rows shown and a total of 2500, rows 1000 to 2499 are inserted; Qt wants the last
  // row inclusive. Inserting, unlike a reset, lets the view keep its place and selection.
  if (total > rows_) {
    beginInsertRows({}, static_cast<int>(rows_), static_cast<int>(total - 1));
    rows_ = total;
    endInsertRows();
  }
  emit Loaded();
}

void ApplicationsModel::TakePage(int generation, int64_t page, std::vector<history::StoredApplication> rows) {
  if (generation != generation_) return;
  // Erased even when the answer is empty, so the next reading of such a row can ask again.
  asked_.erase(page);
  if (rows.empty()) return;
  const int count = static_cast<int>(rows.size());
  pages_[page] = std::move(rows);
  // The pages farthest from the one just read go first.
  while (static_cast<int>(pages_.size()) > kCachedPages) {
    const auto first = pages_.begin();
    const auto last = std::prev(pages_.end());
    // With pages 0 to 23 held and page 30 just read, page 0 is 30 away and goes. The page just
    // read is never erased, since it cannot be the farther end while others are held.
    pages_.erase(page - first->first > last->first - page ? first : last);
  }
  const int top = static_cast<int>(page * kApplicationsPage);
  emit dataChanged(index(top, 0), index(top + count - 1, kApplicationsColumnCount - 1), {Qt::DisplayRole});
  emit Loaded();
}

}  // namespace bexol
