#include "app/handlers.h"
#include "app/like_window.h"
#include "app/main_window.h"
#include "collectors/coupon_collector.h"
#include "collectors/my_trials_collector.h"

namespace bexol {

void BindSideHandlers(Context& context, MainWindow& window) {
  window.OnClicked("按钮7", [&context, &window] { CollectCoupons(context, window); });
  window.OnClicked("按钮8", [&context, &window] { CollectMyTrials(context, window); });
  window.OnClicked("读数据按钮10", [&context, &window] { OpenLikeWindow(context, window); });
}

}  // namespace bexol
