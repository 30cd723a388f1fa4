// The two drivers and the category controls against the demo shop.
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "app/gui_text.h"
#include "demoshop/shop_fixture.h"
#include "text/convert.h"
#include "trial/drivers.h"
#include "trial/page_count.h"
#include "trial/trial_fixture.h"

namespace bexol::testing {
namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives lines.size() for a line that is not there, which places it after every line that is.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST_F(TrialTest, OneStopCollectsFiltersChecksAndApplies) {
  demoshop::ShopOptions options;
  options.pages = 2;
  StartShop(options);
  OpenWindow();
  window->SetControlText("编辑框4", "");
  RunOneStop(*context, *window);  // not logged in: nothing runs
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"一条龙自动操作完成"}));
  EXPECT_EQ(window->RowCount(), 0);

  LogIn();
  // Let everything through the filters, and apply for the first activity of page 1 beforehand.
  window->SetControlText("编辑框2", "");
  window->SetControlText("编辑框1", "1000");
  window->SetControlText("编辑框3", "-1");
  const auto page = demoshop::testing::Get(shop->Addresses().trial, "/activity/getActivityList?page=1");
  const auto items = demoshop::testing::AllByClass(page.body, "li", "item");
  ASSERT_FALSE(items.empty());
  const std::string applied = demoshop::testing::PageReader::Attribute(items.front(), "activity_id");
  // Sent straight to the shop with the context's own cookies, so the shop books it for the same
  // login and the check inside the run finds it. It therefore has to come after LogIn.
  demoshop::testing::Get(shop->Addresses().trial, "/migrate/apply?activityId=" + applied + "&source=0",
                         context->Cookies().Text());
  // Emptied so that the run's opening line is the first one in the log.
  window->SetControlText("编辑框4", "");

  Click("按钮3");
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "一条龙自动操作开始");
  EXPECT_EQ(lines.back(), "一条龙自动操作完成");
  // The three comparisons together fix the order of the stages: collecting before the keyword
  // filter, the price filter before the check, and the check before the applications.
  EXPECT_LT(IndexOf(lines, "采集开始。。。"), IndexOf(lines, "关键词筛选开始。。。"));
  EXPECT_LT(IndexOf(lines, "价格筛选开始。。。"), IndexOf(lines, "检查商品是否已申请。。。"));
  EXPECT_LT(IndexOf(lines, "检查商品完成。。。"), IndexOf(lines, "全部商品已申请完成  <(￣︶￣)>"));
  EXPECT_TRUE(window->IsEnabled("按钮3"));

  int marked = 0;
  int succeeded = 0;
  for (int r = 0; r < window->RowCount(); ++r) {
    // Cells hold GBK, while the literals here are UTF-8.
    const std::string mark = GbkToUtf8(window->CellText(r, 1));
    if (window->CellText(r, 9) == applied) {
      EXPECT_EQ(mark, "已申请");
    }
    marked += mark == "已申请";
    succeeded += mark == "申请成功";
  }
  EXPECT_EQ(marked, 1);
  EXPECT_GT(succeeded, 0);
  // One pause after every request: every row but the one marked by the check.
  EXPECT_EQ(pauses.size(), static_cast<size_t>(window->RowCount() - 1));
}

TEST_F(TrialTest, TheLoopRunsOnceLoggedInEveryFiftyMinutesWithTheKeepAliveTimer) {
  demoshop::ShopOptions options;
  options.pages = 2;
  options.itemsPerPage = 3;
  StartShop(options);
  OpenWindow();
  window->SetControlText("编辑框2", "");
  window->SetControlText("编辑框1", "1000");
  window->SetControlText("编辑框3", "-1");
  auto* timer = window->findChild<QTimer*>(Ui("时钟1"));
  ASSERT_TRUE(timer);
  std::vector<std::string> prefixes;
  // Drives the loop from inside its own pauses, as nothing else runs while the click below is
  // waiting. The first fifty-minute pause comes with nobody logged in and logs in. The second
  // comes after a full pass and asks the loop to stop, without which the click would not return.
  duringPause = [&](size_t) {
    const Pause& p = pauses.back();
    // Lets the pauses between applications pass; the entry recorded last is the one now running.
    if (p.amount != 50 || p.unit != 2) return;
    const size_t loopPauses = std::count(pauses.begin(), pauses.end(), Pause{50, 2});
    if (loopPauses == 1) {
      EXPECT_FALSE(timer->isActive());  // no ticks before the first pass
      EXPECT_FALSE(window->IsEnabled("按钮5"));  // a second loop cannot start inside this pause
      LogIn();
    } else if (loopPauses == 2) {
      EXPECT_TRUE(timer->isActive());
      // Five minutes in milliseconds.
      EXPECT_EQ(timer->interval(), 300000);
      prefixes.push_back(ActivityListUrl(*context, 1));
      context->RequestStop();
    }
  };
  window->SetControlText("编辑框4", "");
  Click("按钮5");

  const auto lines = LogLines();
  // Logged once although the loop paused twice: the round without a login does not write it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "循环申请开始"), 1);
  EXPECT_TRUE(Has(lines, "本次运行结束 50分钟后再次申请 期间会间断性联网保持活跃"));
  EXPECT_EQ(lines.front(), "bexol采集 当前共 2 页 商品");
  // The three buttons stay disabled after the loop has ended.
  EXPECT_FALSE(window->IsEnabled("按钮4"));
  EXPECT_FALSE(window->IsEnabled("按钮3"));
  EXPECT_FALSE(window->IsEnabled("按钮5"));
  ASSERT_EQ(prefixes.size(), 1u);
  // Compared from page=1 onwards, because the host and port in front of it vary from run to run.
  EXPECT_EQ(prefixes[0].substr(prefixes[0].find("page=1")), "page=1&activityType=3&activityState=0");
  EXPECT_GT(window->RowCount(), 0);
  // One ordinary pause for each row, counted apart from the two of the loop.
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), Pause{7000, 0}), window->RowCount());
}

TEST_F(TrialTest, CategoryLockSavesTheMarksAndCountsAgain) {
  demoshop::ShopOptions options;
  StartShop(options);
  OpenWindow();
  auto* list = window->findChild<QListWidget*>(Ui("选择列表框1"));
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->isEnabled());
  window->SetControlText("编辑框4", "");

  Click("按钮4");
  EXPECT_TRUE(list->isEnabled());
  EXPECT_EQ(GbkToUtf8(window->ControlText("按钮4")), "锁定\r\n分类");
  // Selecting an item by a click or by the keys inverts its mark.
  list->setFocus();
  // The click marks item 1, the two Down keys mark 2 and 3, and Up comes back to 2 and clears it.
  // Items 1 and 3 stay marked, and 11 is added below without the keyboard.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_TRUE(window->IsItemChecked("选择列表框1", 1));
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_TRUE(window->IsItemChecked("选择列表框1", 2));
  EXPECT_TRUE(window->IsItemChecked("选择列表框1", 3));
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_FALSE(window->IsItemChecked("选择列表框1", 2));
  window->SetItemChecked("选择列表框1", 11, true);

  Click("按钮4");
  EXPECT_FALSE(list->isEnabled());
  EXPECT_EQ(GbkToUtf8(window->ControlText("按钮4")), "调整\r\n分类");
  // The ids of items 1, 3 and 11 are joined in item order. 6196 belongs to two of them and is sent
  // twice.
  EXPECT_EQ(context->CategoryQuery(), "&cids=652,9987,1620,6728,9847,9855,6196,4938,13314,6994,9192,12473,6196");
  for (int i = 0; i < 12; ++i) {
    // Unmarked items are written as 0 and not left out, so a mark saved earlier cannot survive.
    EXPECT_EQ(context->Settings().ReadSetting(Gbk("分类"), std::to_string(i)), i == 1 || i == 3 || i == 11 ? "1" : "0");
  }
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "bexol采集 当前共 " + std::to_string(context->PageCount()) + " 页 商品");
  EXPECT_GT(context->PageCount(), 0);
  // All categories together give 12 pages, so a smaller count shows that the new choice reached
  // the shop.
  EXPECT_LT(context->PageCount(), 12);
}

TEST_F(TrialTest, StartUpCountsThePagesBeforeAndAfterTheSettings) {
  // Written before the window opens, so that start-up finds item 0 marked. The section name is
  // stored in GBK.
  settingsDir.Write("bexol.ini", "[" + Gbk("分类") + "]\r\n0=1\r\n");
  demoshop::ShopOptions options;
  StartShop(options);
  OpenWindow();
  std::vector<std::string> lines = LogLines();
  const std::string last = "bexol采集 当前共 " + std::to_string(context->PageCount()) + " 页 商品";
  // The hosted service's notice comes first, as it comes (its own line break kept).
  const std::string notice = "欢迎使用 bexol 演示商店（demo shop）：这里的一切都来自本机 127.0.0.1。\n登录后即可采集、筛选并申请试用；Good luck!";
  // The first count runs before the saved categories are loaded and gives all 12 pages; the last
  // one, after them, counts only the pages of item 0.
  EXPECT_EQ(lines, (std::vector<std::string>{notice, "bexol采集 当前共 12 页 商品", "刷新-需验证码", "刷新-需验证码", "加载分类数据", last}));
  EXPECT_EQ(context->CategoryQuery(), "&cids=737");
}

}  // namespace
}  // namespace bexol::testing
