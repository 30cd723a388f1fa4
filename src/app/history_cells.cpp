#include "app/history_cells.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidgetItem>

#include "trial/history_hooks.h"

namespace bexol {

QString HistoryTimeText(int64_t ms, int zoneSeconds, const QString& format) {
  // The shop's zone is a fixed offset: the shifted UTC clock reads the same, without a zone
  // object made for every cell of a long export.
  return QDateTime::fromMSecsSinceEpoch(ms + int64_t{zoneSeconds} * 1000, Qt::UTC).toString(format);
}

QString CentsText(const std::optional<int64_t>& cents) { return QString::fromStdString(PriceText(cents)); }

QString OneLine(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

QTableWidgetItem* CellItem(const QString& text, bool number) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  return item;
}

void SetUpHistoryTable(QTableView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setTextElideMode(Qt::ElideRight);
  view->setWordWrap(false);
  QHeaderView* vertical = view->verticalHeader();
  vertical->setVisible(false);
  vertical->setSectionResizeMode(QHeaderView::Fixed);
  vertical->setDefaultSectionSize(view->fontMetrics().height() + 6);
}

}  // namespace bexol
