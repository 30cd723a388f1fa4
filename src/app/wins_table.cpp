/*
 * Shows won trials as table rows, turning stored times, prices and GBK names into display text.
 * The constructor sets up the columns once, and ShowWins refills the rows in the order of the
 * vector it is given. The id column doubles as the row's key: ActivityIdAt reads it back from the
 * cell, so its text must stay the bare id.
 */
#include "app/wins_table.h"

#include <QDateTime>
#include <QHeaderView>

#include <array>

#include "app/gui_text.h"
#include "app/history_cells.h"

namespace bexol {
namespace {

// Titles and widths stand in the order of WinsColumn; a new column needs an entry in both arrays,
// or its title would be a null pointer.
constexpr std::array<const char*, kWinsColumnCount> kTitles = {"发现时间", "id",     "名称", "价格",
                                                                "数量",     "试用结束", "领取", "已提醒"};
constexpr std::array<int, kWinsColumnCount> kWidths = {140, 90, 400, 80, 50, 130, 150, 140};

}  // namespace

WinsTable::WinsTable(QWidget* parent, int zoneSeconds) : QTableWidget(0, kWinsColumnCount, parent), zoneSeconds_(zoneSeconds) {
  setObjectName(Ui(kHistoryWinsTable));
  QStringList titles;
  for (const char* title : kTitles) titles << Ui(title);
  setHorizontalHeaderLabels(titles);
  SetUpHistoryTable(this);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < kWinsColumnCount; ++c) setColumnWidth(c, kWidths[static_cast<size_t>(c)]);
}

// 已领取, the deadline, past it, or 待领取 when the list said neither.
QString WinClaimText(const WonTrial& win, int64_t nowMs, int zoneSeconds) {
  // A recorded claim outranks the deadline, so a claimed win does not turn into an expired one.
  if (win.claimedAtMs) return Ui("已领取");
  if (!win.claimByMs) return Ui("待领取");
  if (*win.claimByMs <= nowMs) return Ui("已过领取期限");
  // One millisecond less puts a midnight deadline on the day before: 06-02 00:00 reads 06-01
  // 23:59.
  return HistoryTimeText(*win.claimByMs - 1, zoneSeconds, QStringLiteral("MM-dd HH:mm")) + Ui(" 前领取");
}

void WinsTable::ShowWins(const std::vector<WonTrial>& wins, std::optional<int64_t> nowMs) {
  const QString minutes = QStringLiteral("yyyy-MM-dd HH:mm");
  // Read once, so that all rows are judged against the same moment.
  const int64_t now = nowMs.value_or(QDateTime::currentMSecsSinceEpoch());
  setRowCount(static_cast<int>(wins.size()));
  for (int r = 0; r < rowCount(); ++r) {
    const WonTrial& win = wins[static_cast<size_t>(r)];
    setItem(r, kWinSeenColumn, CellItem(HistoryTimeText(win.firstSeenMs, zoneSeconds_, minutes)));
    setItem(r, kWinIdColumn, CellItem(QString::fromStdString(win.activityId)));
    setItem(r, kWinNameColumn, CellItem(OneLine(FromGbk(win.name))));
    setItem(r, kWinPriceColumn, CellItem(CentsText(win.priceCents), true));
    setItem(r, kWinUnitsColumn, CellItem(win.units ? QString::number(*win.units) : QString(), true));
    setItem(r, kWinEndsColumn, CellItem(win.endsAtMs ? HistoryTimeText(*win.endsAtMs, zoneSeconds_, minutes) : QString()));
    setItem(r, kWinClaimColumn, CellItem(WinClaimText(win, now, zoneSeconds_)));
    setItem(r, kWinToldColumn, CellItem(win.toldAtMs ? HistoryTimeText(*win.toldAtMs, zoneSeconds_, minutes) : Ui("未提醒")));
  }
}

std::string WinsTable::ActivityIdAt(int row) const {
  // Qt gives -1 when no row is current, and a cell without an item is null; both end as an empty
  // id.
  const QTableWidgetItem* cell = row >= 0 && row < rowCount() ? item(row, kWinIdColumn) : nullptr;
  return cell ? cell->text().toStdString() : std::string();
}

}  // namespace bexol
