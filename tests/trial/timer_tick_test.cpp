// 时钟1 keeps the session alive between loop passes: each tick counts the list pages again.
#include <QTimer>

#include "app/gui_text.h"
#include "desk/control_names.h"
#include "trial/trial_fixture.h"

namespace bexol::testing {
namespace {

TEST_F(TrialTest, ATickOfTheTimerCountsThePages) {
  demoshop::ShopOptions options;
  options.pages = 7;
  StartShop(options);
  OpenWindow();
  auto* timer = window->findChild<QTimer*>(Ui(controls::kTimer));
  ASSERT_TRUE(timer);
  EXPECT_FALSE(timer->isActive()) << "start-up leaves the timer off";
  window->SetControlText(controls::kLogBox, "");
  context->SetPageCount(0);
  window->SetTimerPeriod(20);
  for (int i = 0; i < 200 && LogLines().empty(); ++i) window->WaitPumping(10);
  window->SetTimerPeriod(0);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines()[0], "bexol采集 当前共 7 页 商品");
  EXPECT_EQ(context->PageCount(), 7);
}

}  // namespace
}  // namespace bexol::testing
