// The trial workflow's controls: categories, collect, filter, check, apply and the drivers.
#include <QListWidget>

#include <thread>

#include "app/gui_text.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/history_handlers.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "trial/activity_collector.h"
#include "trial/drivers.h"
#include "trial/filters.h"
#include "trial/page_count.h"
#include "trial/trial_requests.h"

namespace bexol {
namespace {

// An item that becomes the selected one, by a click or by the keys, has its mark inverted;
// the marks change only that way, so a click on the box itself does not invert it twice.
void BindCategoryList(MainWindow& window) {
  auto* list = window.findChild<QListWidget*>(Ui(controls::kCategoryList));
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) list->item(i)->setFlags(list->item(i)->flags() & ~Qt::ItemIsUserCheckable);
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return;
    QListWidgetItem* item = selected.first();
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
}

}  // namespace

void BindTrialHandlers(Context& context, MainWindow& window) {
  Desk& desk = window;
  BindCategoryList(window);
  window.OnClicked(controls::kCategoryLockButton, [&] { ToggleCategoryLock(context, desk); });
  window.SetTimerTickHandler([&] { FetchPageCount(context, desk); });
  window.OnClicked(controls::kCollectButton, [&] { CollectActivities(context, desk); });
  window.OnClicked(controls::kFilterButton, [&] { RunFilters(desk); });
  window.OnClicked(controls::kKeywordFilterButton, [&] { FilterByKeywords(desk); });
  // The check from its button runs beside the window; it ends with its last batch, or with
  // the process, which ends at once when the window closes.
  window.OnClicked(controls::kCheckButton, [&] { std::thread([&] { CheckAppliedState(context, desk); }).detach(); });
  window.OnClicked(controls::kApplyButton, [&] { ApplyAll(context, desk); });
  window.OnClicked(controls::kApplyRowItem, [&] { ApplyCurrentRow(context, desk); });
  window.OnClicked(controls::kFollowShopBox, [&] { SetFollowShopFlag(context, desk); });
  window.OnClicked(controls::kOneStopButton, [&] { RunOneStop(context, desk); });
  window.OnClicked(controls::kLoopButton, [&] {
    RunApplyLoop(context, desk);
    EndStoppedLoop(context, desk);
  });
  context.SetPassObserver(WindowPassObserver(context, window));
}

}  // namespace bexol
