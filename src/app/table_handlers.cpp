#include <QHeaderView>

#include "app/handlers.h"
#include "app/main_window.h"
#include "app/table_commands.h"

namespace bexol {

void BindTableHandlers(Context& context, MainWindow& window) {
  ActivityTable* table = window.Table();
  QObject::connect(table->header(), &QHeaderView::sectionClicked, &window,
                   [&context, &window](int column) { SortByColumn(context, window, column); });
  QObject::connect(table, &QWidget::customContextMenuRequested, &window,
                   [&window](const QPoint& at) { ShowRowMenu(window, at); });
  window.OnClicked("浏览当前商品", [&context, &window] { BrowseCurrentRow(context, window); });
  window.OnClicked("删除当前商品", [&window] { DeleteCurrentRow(window); });
  window.OnClicked("读数据按钮1", [&window] { ExportCsv(window); });
}

}  // namespace bexol
