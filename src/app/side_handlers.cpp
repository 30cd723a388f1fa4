/*
 * Connects three buttons of the main window to the two collectors and the like window. The
 * handlers keep references to the context and the window, so both must outlive the bindings.
 */
#include "app/handlers.h"
#include "app/like_window.h"
#include "app/main_window.h"
#include "collectors/coupon_collector.h"
#include "collectors/my_trials_collector.h"
#include "desk/control_names.h"

namespace bexol {

void BindSideHandlers(Context& context, MainWindow& window) {
  window.OnClicked(controls::kCouponButton, [&context, &window] { CollectCoupons(context, window); });
  window.OnClicked(controls::kMyTrialsButton, [&context, &window] { CollectMyTrials(context, window); });
  window.OnClicked(controls::kLikeButton, [&context, &window] { OpenLikeWindow(context, window); });
}

}  // namespace bexol
