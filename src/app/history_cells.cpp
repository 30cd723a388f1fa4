#include "app/history_cells.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidgetItem>

namespace bexol {

QString HistoryTimeText(int64_t ms, const QString& format) {
  return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(format);
}

QString CentsText(const std::optional<int64_t>& cents) {
  if (!cents) return {};
  return QString::number(static_cast<double>(*cents) / 100.0, 'f', 2);
}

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

void SetUpHistoryTable(QAbstractItemView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setTextElideMode(Qt::ElideRight);
  if (auto* table = qobject_cast<QTableView*>(view)) {
    table->setWordWrap(false);
    QHeaderView* vertical = table->verticalHeader();
    vertical->setVisible(false);
    vertical->setSectionResizeMode(QHeaderView::Fixed);
    vertical->setDefaultSectionSize(view->fontMetrics().height() + 6);
  }
}

}  // namespace bexol
