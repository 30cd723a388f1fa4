/*
 * Carries out the user's commands on the activity table, reading the selected row or all rows from
 * the widget. Browsing goes from BrowseCurrentRow through BrowseRid, which builds the address,
 * checks its scheme and hands it to the desktop. Sorting reduces the rows to keys and text groups,
 * lets SortedRowOrder compute the permutation and then moves the items themselves. Export converts
 * the cells to GBK and replaces the CSV file in one step.
 */
#include "app/table_commands.h"

#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include <algorithm>
#include <numeric>

#include "app/gui_text.h"
#include "app/main_window.h"
#include "app/row_order.h"
#include "context/context.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/url_text.h"

namespace bexol {
namespace {

constexpr size_t kActivityIdLimit = 16;  // a rid this long or longer is a whole address

// One number per distinct text, by sorting rather than hashing: no allocation per row.
std::vector<int> TextGroups(const std::vector<QString>& texts) {
  std::vector<int> byText(texts.size());
  std::iota(byText.begin(), byText.end(), 0);
  // Sorting puts equal texts side by side, so comparing neighbours is enough to number them: {"b",
  // "a", "b"} gives groups {1, 0, 1}.
  std::sort(byText.begin(), byText.end(), [&texts](int a, int b) { return texts[static_cast<size_t>(a)] < texts[static_cast<size_t>(b)]; });
  std::vector<int> groups(texts.size());
  int group = -1;
  for (size_t i = 0; i < byText.size(); ++i) {
    if (i == 0 || texts[static_cast<size_t>(byText[i])] != texts[static_cast<size_t>(byText[i - 1])]) ++group;
    groups[static_cast<size_t>(byText[i])] = group;
  }
  return groups;
}

}  // namespace

void ShowRowMenu(MainWindow& window, QPoint at) {
  if (window.SelectedRow() < 0) return;
  // A scroll area reports the menu position relative to its viewport, not to the whole widget.
  // popup returns at once, where exec would run a nested event loop.
  window.RowMenu()->popup(window.Table()->viewport()->mapToGlobal(at));
}

std::string BrowseAddress(std::string_view rid, std::string_view trialHost) {
  // A rid of 15 bytes still becomes an item page; one of 16 is returned unchanged, so its scheme
  // has to be checked before it is opened.
  if (rid.size() < kActivityIdLimit) return "http://" + std::string(trialHost) + "/" + PercentEncode(rid) + ".html";
  return std::string(rid);
}

bool IsWebAddress(std::string_view address) {
  const std::string folded = AsciiLower(address);
  return folded.starts_with("http://") || folded.starts_with("https://");
}

void BrowseCurrentRow(Context& context, MainWindow& window) {
  const int row = window.SelectedRow();
  if (row < 0) return;
  BrowseRid(context, window, window.CellText(row, 9));
}

void BrowseRid(Context& context, Desk& desk, std::string_view rid) {
  // The trial host is needed just for short ids; a whole address can be opened without one
  // configured.
  if (rid.size() < kActivityIdLimit && context.Sites().trial.empty()) {
    desk.AppendLog(Gbk("未配置的站点（不会访问）：trial\r\n"));
    return;
  }
  const std::string address = BrowseAddress(rid, context.Sites().trial);
  if (!IsWebAddress(address)) {
    desk.AppendLog(Gbk("只打开 http 和 https 地址，未打开：") + address + "\r\n");
    return;
  }
  QDesktopServices::openUrl(QUrl(FromGbk(address), QUrl::TolerantMode));
}

void DeleteCurrentRow(MainWindow& window) {
  const int row = window.SelectedRow();
  if (row >= 0) window.DeleteRow(row);
}

void SortByColumn(Context& context, MainWindow& window, int column) {
  if (column < 0 || column >= kColumnCount) return;
  // A reference into the context, so the flag lasts from click to click: a stored 0 becomes 1 and
  // sorts ascending, the next click sorts descending.
  int& direction = context.SortDirections()[static_cast<size_t>(column)];
  direction = direction == 0 ? 1 : 0;

  QTreeWidget* table = window.Table();
  const int count = table->topLevelItemCount();
  std::vector<double> keys(static_cast<size_t>(count));
  std::vector<QString> firstCells(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const QTreeWidgetItem* item = table->topLevelItem(i);
    // Kept in a variable because the view passed to SortKeyOfUtf16 points into this string's
    // buffer.
    const QString cell = item->text(column);
    keys[static_cast<size_t>(i)] = SortKeyOfUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(cell.utf16()), static_cast<size_t>(cell.size())));
    // The first-cell search of the list view ignores letter case.
    firstCells[static_cast<size_t>(i)] = item->text(0).toCaseFolded();
  }
  const std::vector<int> order = SortedRowOrder(keys, TextGroups(firstCells), direction == 1);

  // The items move whole, in one step, so every row keeps its key.
  const QList<QTreeWidgetItem*> items = table->invisibleRootItem()->takeChildren();
  // The taken items belong to no widget until they are added again. The order holds each old index
  // once, so no item is lost or added twice.
  QList<QTreeWidgetItem*> sorted;
  sorted.reserve(count);
  for (const int old : order) sorted.append(items[old]);
  table->addTopLevelItems(sorted);
}

void ExportCsv(MainWindow& window) {
  QTreeWidget* table = window.Table();
  // The whole table is copied before the file is touched.
  std::vector<TableRow> rows(static_cast<size_t>(table->topLevelItemCount()));
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    for (int c = 0; c < kColumnCount; ++c) rows[static_cast<size_t>(i)][static_cast<size_t>(c)] = ToGbk(table->topLevelItem(i)->text(c));
  }
  if (!ReplaceFileAtomically(kCsvFileName, CsvText(rows))) window.AppendLog(Gbk("写入 bexol.csv 失败\r\n"));
}

}  // namespace bexol
