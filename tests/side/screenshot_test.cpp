// Not run by default: pictures of the like window and of the table after a coupon run and
// a sort, for a look by eye. Run with --gtest_also_run_disabled_tests
// --gtest_filter='*Screenshot*' and BEXOL_SCREENSHOT_DIR set (under Xvfb for the real platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "../demoshop/shop_fixture.h"
#include "app/gui_text.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "context/context.h"
#include "support/temp_dir.h"

namespace bexol {
namespace {

TEST(SideScreenshot, DISABLED_LikeWindowAndCouponTable) {
  const QString dir = qEnvironmentVariable("BEXOL_SCREENSHOT_DIR");
  ASSERT_FALSE(dir.isEmpty());
  testsupport::TempDir settings;
  demoshop::ShopOptions options;
  options.siteFile = settings.File("bexol-site.ini");
  options.quiet = true;
  options.couponPages = 3;
  auto shop = demoshop::testing::StartShop(options);
  ASSERT_TRUE(shop);
  Context context(settings.Path().string(), SecretKeyFiles{settings.File("key"), settings.File("machine-id")});
  context.LoadSiteSettings();
  context.Pool().Start(5);
  context.Lock().Create(false);
  MainWindow window;
  BindHandlers(context, window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.findChild<QTabWidget*>(Ui("选择夹1"))->setCurrentIndex(3);
  QTest::mouseClick(window.findChild<QPushButton*>(Ui("按钮7")), Qt::LeftButton);
  emit window.Table()->header()->sectionClicked(6);  // 数量: spend minus face, ascending
  QTest::qWait(200);
  EXPECT_TRUE(window.grab().save(dir + "/coupons-sorted.png"));

  QTest::mouseClick(window.findChild<QPushButton*>(Ui("读数据按钮10")), Qt::LeftButton);
  QWidget* like = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "LikeWindow") like = w;
  }
  ASSERT_NE(like, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(like));
  QTest::qWait(200);
  EXPECT_TRUE(like->grab().save(dir + "/like-window.png"));
  delete like;
}

}  // namespace
}  // namespace bexol
