#include "app/applications_model.h"

#include <array>

#include "app/gui_text.h"
#include "app/history_cells.h"

namespace bexol {
namespace {

constexpr std::array<const char*, kApplicationsColumnCount> kTitles = {"时间", "id", "名称", "价格", "数量", "结束时间", "结果", "信息"};
constexpr std::array<history::ApplicationColumn, kApplicationsColumnCount> kSortColumns = {
    history::ApplicationColumn::SentAt, history::ApplicationColumn::ActivityId, history::ApplicationColumn::Name,
    history::ApplicationColumn::Price,  history::ApplicationColumn::Units,      history::ApplicationColumn::EndsAt,
    history::ApplicationColumn::Verdict, history::ApplicationColumn::Message};

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString VerdictText(HistoryVerdict verdict) {
  switch (verdict) {
    case HistoryVerdict::Success:
      return Ui("成功");
    case HistoryVerdict::Refused:
      return Ui("拒绝");
    case HistoryVerdict::Throttled:
      return Ui("受限");
    case HistoryVerdict::DailyCap:
      return Ui("上限");
    case HistoryVerdict::NotLoggedIn:
      return Ui("未登录");
    case HistoryVerdict::NoAnswer:
      return Ui("无回答");
  }
  return {};
}

ApplicationsModel::ApplicationsModel(const std::string& path, QObject* parent)
    : QAbstractTableModel(parent), reader_(std::make_unique<HistoryReader>(path)) {
  Reload();
}

ApplicationsModel::~ApplicationsModel() { reader_.reset(); }

int ApplicationsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ApplicationsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kApplicationsColumnCount; }

QVariant ApplicationsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const history::StoredApplication& a = Application(index.row());
  if (role == Qt::TextAlignmentRole) {
    const int column = index.column();
    const bool number = column == kPriceColumn || column == kUnitsColumn;
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kSentColumn:
      return HistoryTimeText(a.sentAtMs, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case kIdColumn:
      return FromUtf8(a.activityId);
    case kNameColumn:
      return OneLine(FromUtf8(a.name));
    case kPriceColumn:
      return CentsText(a.priceCents);
    case kUnitsColumn:
      return a.units ? QString::number(*a.units) : QString();
    case kEndsColumn:
      return a.endsAtMs ? HistoryTimeText(*a.endsAtMs, QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    case kVerdictColumn:
      return VerdictText(a.verdict);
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

void ApplicationsModel::SetVerdictFilter(std::optional<HistoryVerdict> verdict) {
  if (verdict == query_.verdict) return;
  query_.verdict = verdict;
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

bool ApplicationsModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !loading_ && !exhausted_ && !rows_.empty();
}

void ApplicationsModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  RequestPage(static_cast<int64_t>(rows_.size()), kApplicationsPage);
}

void ApplicationsModel::Reload() {
  latest_->store(++generation_);
  // The rows shown stay until the new first page replaces them, so the view does not flash empty.
  reader_->InterruptRunning();
  total_.reset();
  RequestPage(0, kFirstPaintRows);
}

void ApplicationsModel::RequestPage(int64_t offset, int64_t limit) {
  loading_ = true;
  history::ApplicationQuery query = query_;
  query.offset = offset;
  query.limit = limit;
  const int generation = generation_;
  reader_->Post([this, query, generation, latest = latest_](history::HistoryStore* store, const std::string& error) {
    if (generation != latest->load()) return;
    std::vector<history::StoredApplication> rows;
    if (store) rows = store->Applications(query);
    // The count (a scan of the file under a filter) comes once the first page is in, so the
    // page is not kept waiting for it.
    const bool full = static_cast<int64_t>(rows.size()) == query.limit;
    const bool firstPageIn = query.offset < kApplicationsPage && (query.offset + query.limit >= kApplicationsPage || !full);
    PostBack(this, [this, generation, offset = query.offset, limit = query.limit, rows = std::move(rows),
                    problem = store ? QString() : FromUtf8(error)]() mutable {
      TakePage(generation, offset, limit, std::move(rows), std::move(problem));
    });
    if (store && firstPageIn && generation == latest->load()) {
      const int64_t total = store->CountApplications(query);
      PostBack(this, [this, generation, total] {
        if (generation != generation_) return;
        total_ = total;
        emit Loaded();
      });
    }
  });
}

void ApplicationsModel::TakePage(int generation, int64_t offset, int64_t limit,
                                 std::vector<history::StoredApplication> rows, QString problem) {
  if (generation != generation_) return;
  loading_ = false;
  problem_ = std::move(problem);
  exhausted_ = static_cast<int64_t>(rows.size()) < limit;
  if (offset == 0) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  } else if (offset == static_cast<int64_t>(rows_.size()) && !rows.empty()) {
    beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
  }
  // The rest of the first page follows its first part at once.
  if (offset == 0 && !exhausted_ && limit < kApplicationsPage) RequestPage(limit, kApplicationsPage - limit);
  emit Loaded();
}

}  // namespace bexol
