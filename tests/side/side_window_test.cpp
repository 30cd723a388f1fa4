// The like window, the start-up notice and the side collectors' buttons in the real window,
// against the demo shop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "../demoshop/shop_fixture.h"
#include "app/gui_text.h"
#include "app/handlers.h"
#include "app/like_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "context/context.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace bexol::testing {
namespace {

// Runs a demo shop, a context and a main window for one test. Members are destroyed in reverse
// order, so the window goes before the context its handlers were bound to, and the temporary
// folder goes last. Like windows have no parent and would outlive the test, so TearDown deletes
// them by object name while the context still exists.
class SideTest : public ::testing::Test {
 protected:
  testsupport::TempDir settings;
  std::unique_ptr<demoshop::DemoShop> shop;
  std::unique_ptr<Context> context;
  std::unique_ptr<MainWindow> window;

  // The shop's site file lies in the folder the context gets as its settings directory, so the
  // shop starts before LoadSiteSettings reads from there. Handlers are bound last, when both
  // context and window exist.
  void StartShop(demoshop::ShopOptions options = {}) {
    options.siteFile = settings.File("bexol-site.ini");
    options.quiet = true;
    shop = demoshop::testing::StartShop(options);
    ASSERT_TRUE(shop);
    context = std::make_unique<Context>(settings.Path().string(),
                                        SecretKeyFiles{settings.File("key"), settings.File("machine-id")});
    context->LoadSiteSettings();
    window = std::make_unique<MainWindow>();
    BindHandlers(*context, *window);
  }
  void TearDown() override {
    // topLevelWidgets returns a list by value, so deleting widgets inside the loop does not
    // disturb the iteration.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "LikeWindow") delete w;
    }
  }
  static std::vector<QWidget*> LikeWindows() {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "LikeWindow") found.push_back(w);
    }
    return found;
  }
  // Sends mouse events rather than calling a handler, so a disabled button ignores the click just
  // as it would for a user.
  void Click(const char* name) { QTest::mouseClick(window->findChild<QPushButton*>(Ui(name)), Qt::LeftButton); }
};

TEST_F(SideTest, TheLikeButtonOpensTheWindowOnceWithBothCounters) {
  StartShop();
  window->show();
  Click("读数据按钮10");
  ASSERT_EQ(LikeWindows().size(), 1u);
  QWidget* like = LikeWindows()[0];
  EXPECT_EQ(like->windowTitle(), Ui("  微信赞赏码 扫一扫领取点赞成就"));
  EXPECT_EQ(like->size(), QSize(406, 481));
  EXPECT_EQ(like->parent(), nullptr);
  EXPECT_FALSE(like->isModal());
  const auto text = [like](const char* name) { return like->findChild<QLabel*>(Ui(name))->text(); };
  EXPECT_EQ(text("透明标签1"), Ui("今日已被点赞"));
  EXPECT_EQ(text("透明标签2"), Ui("1 次"));  // the first Update finds no counter: Setup gives 1
  EXPECT_EQ(text("透明标签3"), Ui("累计已被点赞"));
  EXPECT_EQ(text("透明标签4"), Ui("1 次"));
  EXPECT_EQ(like->findChild<QLabel*>(Ui("透明标签2"))->textFormat(), Qt::PlainText);
  EXPECT_FALSE(window->IsEnabled("读数据按钮10"));
  Click("读数据按钮10");  // disabled: a second opening is impossible
  EXPECT_EQ(LikeWindows().size(), 1u);

  // A later run raises the counters the service keeps.
  MainWindow second;
  // The second window shares the context but has its own button, still enabled, so another like
  // window can open beside the first.
  BindHandlers(*context, second);
  QTest::mouseClick(second.findChild<QPushButton*>(Ui("读数据按钮10")), Qt::LeftButton);
  ASSERT_EQ(LikeWindows().size(), 2u);
  // The order of the top-level list is not relied on; the new window is found as the one that is
  // not the first.
  for (QWidget* w : LikeWindows()) {
    if (w != like) {
      EXPECT_EQ(w->findChild<QLabel*>(Ui("透明标签2"))->text(), Ui("2 次"));
    }
  }
}

TEST_F(SideTest, AWrongSecretShowsOne) {
  demoshop::ShopOptions options;
  StartShop(options);
  std::string site = shop->SiteFileText();
  // The 11 is the length of the key with its equals sign, so at points to the first character of
  // the value. Replacing up to the line feed leaves the other lines of the file as they were.
  const size_t at = site.find("app_secret=") + 11;
  site.replace(at, site.find('\n', at) - at, "not-the-secret");
  settings.Write("bexol-site.ini", site);
  // StartShop has already loaded the unchanged file, so the edited one takes effect only after
  // this reload.
  context->LoadSiteSettings();
  OpenLikeWindow(*context, *window);
  ASSERT_EQ(LikeWindows().size(), 1u);
  EXPECT_EQ(LikeWindows()[0]->findChild<QLabel*>(Ui("透明标签2"))->text(), Ui("1 次"));
  EXPECT_EQ(LikeWindows()[0]->findChild<QLabel*>(Ui("透明标签4"))->text(), Ui("1 次"));
}

TEST_F(SideTest, ThePictureComesFromTheSiteSettingsOrIsDrawn) {
  StartShop();
  const QPixmap drawn = LikePicture(*context);
  EXPECT_EQ(drawn.size(), QSize(373, 443));
  QPixmap red(50, 60);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(settings.File("like.png"))));
  std::string site = shop->SiteFileText();
  const size_t at = site.find("like_picture=") + 13;
  site.replace(at, site.find('\n', at) - at, "like.png");  // relative: beside the settings
  settings.Write("bexol-site.ini", site);
  context->LoadSiteSettings();
  const QImage picture = LikePicture(*context).toImage();
  // The file's image is 50 by 60, yet it comes out in the same size as the drawn picture.
  EXPECT_EQ(picture.size(), QSize(373, 443));
  EXPECT_EQ(picture.pixelColor(200, 200), QColor(Qt::red));
}

TEST_F(SideTest, TheNoticeIsTheFirstLineOfTheLogAtStart) {
  StartShop();
  InstallDestroyHandler(*context, *window, [](int) {});
  RunCreationHandler(*context, *window);
  const std::string log = window->ControlText("编辑框4");
  const std::string notice = Gbk("欢迎使用 bexol 演示商店（demo shop）：这里的一切都来自本机 127.0.0.1。\n"
                                 "登录后即可采集、筛选并申请试用；Good luck!\r\n");
  // Only the beginning is compared, so lines logged after the notice do not matter.
  EXPECT_TRUE(log.starts_with(notice)) << log;  // as it comes (its own LF kept), then CR LF
}

TEST_F(SideTest, TheCouponButtonFillsTheTable) {
  demoshop::ShopOptions options;
  options.couponPages = 3;
  StartShop(options);
  context->Pool().Start(5);
  context->Lock().Create(false);
  Click("按钮7");
  // The three pages set above come to 36 rows, and the last log line repeats that number; a change
  // of couponPages affects both. Nothing waits after the click, so the run must be finished when
  // Click returns.
  EXPECT_EQ(window->RowCount(), 36);
  EXPECT_TRUE(window->IsEnabled("读数据按钮"));
  EXPECT_GT(window->Table()->columnWidth(2), 0) << "fitted";
  EXPECT_TRUE(window->ControlText("编辑框4").ends_with(Gbk("载入完成，36\r\n")));
}

}  // namespace
}  // namespace bexol::testing
