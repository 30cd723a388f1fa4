/*
 * Connects header clicks, the context menu request and the browse, delete and export controls to
 * the table commands. The window is the receiver of the Qt connections, so these end with it; the
 * context is held by reference and must outlive them.
 */
#include <QHeaderView>

#include "app/handlers.h"
#include "app/main_window.h"
#include "app/table_commands.h"
#include "desk/control_names.h"

namespace bexol {

void BindTableHandlers(Context& context, MainWindow& window) {
  ActivityTable* table = window.Table();
  QObject::connect(table->header(), &QHeaderView::sectionClicked, &window,
                   [&context, &window](int column) { SortByColumn(context, window, column); });
  // Qt emits this signal only under the Qt::CustomContextMenu policy.
  QObject::connect(table, &QWidget::customContextMenuRequested, &window,
                   [&window](const QPoint& at) { ShowRowMenu(window, at); });
  window.OnClicked(controls::kBrowseRowItem, [&context, &window] { BrowseCurrentRow(context, window); });
  window.OnClicked(controls::kDeleteRowItem, [&window] { DeleteCurrentRow(window); });
  window.OnClicked(controls::kExportButton, [&window] { ExportCsv(window); });
}

}  // namespace bexol
