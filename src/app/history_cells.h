#pragma once
// How the history's values read in a table cell (times in the shop's zone, prices in yuan,
// text on one line) and the look its tables share.
#include <QString>

#include <cstdint>
#include <optional>

class QTableView;
class QTableWidgetItem;

namespace bexol {

// `ms` since the epoch in the shop's zone (`zoneSeconds` east of UTC), in `format`
// ("yyyy-MM-dd HH:mm"), as the console and the web page show it.
QString HistoryTimeText(int64_t ms, int zoneSeconds, const QString& format);
// 5990 → "59.90"; none: "".
QString CentsText(const std::optional<int64_t>& cents);
// One line per cell: a text with line breaks would make the row taller than its neighbours.
QString OneLine(QString text);
// A table cell of `text`, numbers to the right.
QTableWidgetItem* CellItem(const QString& text, bool number = false);
// Whole rows selected one at a time, read-only, one text line a row, no row numbers.
void SetUpHistoryTable(QTableView* view);

}  // namespace bexol
