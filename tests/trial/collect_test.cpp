// The collector against the demo shop: every page, in whole blocks, with the right prices.
#include <QHeaderView>

#include <algorithm>
#include <set>

#include "app/startup.h"
#include "demo-shop/catalog.h"
#include "demo-shop/trial_pages.h"
#include "text/convert.h"
#include "trial/trial_fixture.h"
#include "web/wait_time.h"

namespace bexol::testing {
namespace {

using demoshop::Activity;
using demoshop::Catalog;
using demoshop::CatalogShape;
using demoshop::Quirk;

// Builds the same catalogue as the running shop, so that a test can work out the expected rows by
// itself. This holds only while every option and the shop's clock, kShopNowMs, match those the
// shop was started with.
CatalogShape ShapeOf(const demoshop::ShopOptions& o) {
  return {o.pages, o.itemsPerPage, o.history, o.couponPages, 12, o.seed, kShopNowMs, o.firstItemName};
}

// The activity ids of each list page, as the shop cuts its list.
std::vector<std::vector<std::string>> PageIds(const Catalog& catalog, int perPage) {
  std::vector<std::vector<std::string>> pages;
  const auto kept = catalog.Filter({}, 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    // A new page opens at index 0 and then at every multiple of perPage: 7 items at 3 a page give
    // pages of 3, 3 and 1. Index 0 always opens one, so back() below has a page to return.
    if (i % static_cast<size_t>(perPage) == 0) pages.emplace_back();
    // An item without an activity id still fills a table row, so it keeps its place as an empty
    // string.
    pages.back().push_back(kept[i]->quirk == Quirk::NoActivityId ? "" : std::to_string(kept[i]->id));
  }
  return pages;
}

// True when `ids` is the pages' blocks, each whole and in its own order, in some order.
bool IsPagesInSomeOrder(const std::vector<std::string>& ids, std::vector<std::vector<std::string>> pages) {
  // Takes the page that fits at the current position, steps over it and removes it, so a page that
  // shows up twice fails. With pages {1,2} and {3}, the ids 3,1,2 pass and 1,3,2 do not. The pages
  // come by value because they are used up here.
  size_t at = 0;
  while (!pages.empty()) {
    const auto block = std::find_if(pages.begin(), pages.end(), [&](const std::vector<std::string>& page) {
      // The length is tested first, since std::equal would read past the end of ids when fewer
      // rows are left than the page has.
      return at + page.size() <= ids.size() && std::equal(page.begin(), page.end(), ids.begin() + static_cast<long>(at));
    });
    if (block == pages.end()) return false;
    at += block->size();
    pages.erase(block);
  }
  // Rows left over after the last page fail as well.
  return at == ids.size();
}

// A seed whose first pages hold an item without a price tag.
uint64_t SeedWithUntaggedItem(demoshop::ShopOptions options) {
  for (uint64_t seed = 1; seed < 500; ++seed) {
    options.seed = seed;
    const Catalog catalog(ShapeOf(options));
    const auto kept = catalog.Filter({}, 0);
    if (std::any_of(kept.begin(), kept.end(), [](const Activity* a) { return a->quirk == Quirk::NoPriceTag; })) return seed;
  }
  // With no such seed the caller's check that at least one untagged item was seen fails, so the
  // gap does not go unnoticed.
  return 1;
}

TEST_F(TrialTest, CollectsEveryPageWholeAndInOrderWithEachItemsOwnPrice) {
  demoshop::ShopOptions options;
  options.pages = 5;
  options.seed = SeedWithUntaggedItem(options);
  StartShop(options);
  OpenWindow();
  const Catalog catalog(ShapeOf(options));
  const auto pages = PageIds(catalog, options.itemsPerPage);
  ASSERT_EQ(context->PageCount(), static_cast<int>(pages.size()));

  Click("读数据按钮");

  const int rows = window->RowCount();
  EXPECT_EQ(rows, static_cast<int>(catalog.Filter({}, 0).size()));
  EXPECT_EQ(LogLines().back(), "载入完成，" + std::to_string(rows));
  // Pages may arrive in any order, but the numbers follow the position in the table, from 1
  // without a gap.
  const std::vector<std::string> numbers = Column(0);
  for (int r = 0; r < rows; ++r) EXPECT_EQ(numbers[static_cast<size_t>(r)], std::to_string(r + 1));
  EXPECT_TRUE(IsPagesInSomeOrder(Column(9), pages));
  // Both columns start with the activity id. Column 1 is later overwritten by marks, while column
  // 9 keeps the id.
  EXPECT_EQ(Column(1), Column(9));

  int untagged = 0;
  for (int r = 0; r < rows; ++r) {
    const std::string id = window->CellText(r, 9);
    // An item without an activity id cannot be looked up, and std::stoll throws on an empty
    // string.
    if (id.empty()) continue;
    const Activity* a = catalog.Find(std::stoll(id));
    ASSERT_TRUE(a);
    SCOPED_TRACE(id);
    if (a->quirk == Quirk::NoPriceTag) {
      ++untagged;
      // A price here would belong to a neighbouring item, which is what happens when prices are
      // paired by position and not by sku.
      EXPECT_EQ(window->CellText(r, 7), "");
      EXPECT_EQ(window->CellText(r, 8), "");
    } else {
      EXPECT_EQ(window->CellText(r, 7), "J-p-" + std::to_string(a->sku));
      EXPECT_EQ(window->CellText(r, 8), demoshop::PriceText(a->price));
    }
  }
  // Makes sure the case without a price tag really came up.
  EXPECT_GT(untagged, 0);
  for (int column : {1, 3, 6}) {
    const QFontMetrics metrics(Table()->font());
    EXPECT_GE(Table()->header()->sectionSize(column), metrics.horizontalAdvance(Table()->topLevelItem(0)->text(column)))
        << column;
  }
  EXPECT_TRUE(window->IsEnabled("读数据按钮"));
}

TEST_F(TrialTest, TheSecondCollectionStartsAfreshAndNumbersFromOne) {
  demoshop::ShopOptions options;
  options.pages = 2;
  StartShop(options);
  OpenWindow();
  AppendRows({Row("stale"), Row("stale")});
  Click("读数据按钮");
  const int first = window->RowCount();
  Click("读数据按钮");
  // An equal count shows that the first collection's rows were replaced and not added to.
  EXPECT_EQ(window->RowCount(), first);
  EXPECT_EQ(Column(0).front(), "1");
  const std::vector<std::string> ids = Column(1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "stale"), 0);
}

TEST_F(TrialTest, APriceCaptchaStopsPriceRequestsAndTheUsersLimitIsSaved) {
  testsupport::LoopbackServer price;
  price.SetDefault(testsupport::ScriptedAnswer::Ok(R"(jQuery4409302({"error":"pdos_captcha"});)"));
  demoshop::ShopOptions options;
  options.pages = 6;
  StartShop(options);
  // The demo shop's trial site with the scripted price service.
  std::string text = shop->SiteFileText();
  const size_t at = text.find("price=");
  // Swaps only the price line, up to its line break; the other addresses still lead to the demo
  // shop.
  text.replace(at, text.find('\n', at) - at, "price=127.0.0.1:" + std::to_string(price.Port()));
  settingsDir.Write("bexol-site.ini", text);
  OpenWindow();
  window->SetControlText("编辑框3", "45");

  Click("读数据按钮");
  EXPECT_FALSE(context->PriceFetchEnabled());
  // The program puts -2 in the limit box once prices are off, which hides the user's 45. The save
  // further down must still write 45.
  EXPECT_EQ(window->ControlText("编辑框3"), "-2");
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "价格服务器异常。。不再获取\\筛选价格。。"), lines.end());
  EXPECT_GE(price.RequestCount(), 1u);
  // There is at most one price request for each of the six pages. How many go out before the first
  // captcha answer is seen depends on timing.
  EXPECT_LE(price.RequestCount(), 6u);

  const size_t asked = price.RequestCount();
  Click("读数据按钮");
  // The stop outlasts the collection: the second run asks for no price but still fills the table.
  EXPECT_EQ(price.RequestCount(), asked);
  EXPECT_GT(window->RowCount(), 0);

  SaveOnDestroy(*context, *window);
  EXPECT_EQ(context->Settings().ReadSetting("user", "pr"), "45");
  window->SetControlText("编辑框3", "12");  // the user's own change after it counts
  SaveOnDestroy(*context, *window);
  EXPECT_EQ(context->Settings().ReadSetting("user", "pr"), "12");
}

TEST_F(TrialTest, FailingAnswersLoseWholePagesNeverTearRows) {
  demoshop::ShopOptions options;
  options.pages = 12;
  options.failRate = 0.2;
  options.stallMs = 300;
  StartShop(options);
  OpenWindow();
  context->SetPageCount(12);  // the count itself may have failed
  Click("读数据按钮");
  const int rows = window->RowCount();
  EXPECT_EQ(LogLines().back(), "载入完成，" + std::to_string(rows));
  const Catalog catalog(ShapeOf(options));
  auto pages = PageIds(catalog, options.itemsPerPage);
  // Whole pages only: the rows are some of the pages, each complete.
  const std::vector<std::string> ids = Column(9);
  size_t at = 0;
  // Pages may be missing here, so the loop runs until the rows are used up and not, as in
  // IsPagesInSomeOrder, until the pages are.
  while (at < ids.size()) {
    const auto block = std::find_if(pages.begin(), pages.end(), [&](const std::vector<std::string>& page) {
      return at + page.size() <= ids.size() && std::equal(page.begin(), page.end(), ids.begin() + static_cast<long>(at));
    });
    ASSERT_NE(block, pages.end()) << "row " << at;
    at += block->size();
    pages.erase(block);
  }
  // A lost page leaves no gap in the numbers.
  for (int r = 0; r < rows; ++r) EXPECT_EQ(window->CellText(r, 0), std::to_string(r + 1));
}

TEST_F(TrialTest, AMalformedPageEndsItsTask) {
  testsupport::LoopbackServer trial;
  // The second item marker has no tag around it and nothing after it. The task must end there and
  // not go on looking, or the click below would not return.
  trial.SetDefault(testsupport::ScriptedAnswer::Ok(R"(<ul><li class="item" activity_id="1">class="item")"));
  UseTrialPeer(trial);
  OpenWindow();
  context->SetPageCount(1);
  Click("读数据按钮");
  EXPECT_LE(window->RowCount(), 1);
  EXPECT_EQ(LogLines().back(), "载入完成，" + std::to_string(window->RowCount()));
}

TEST_F(TrialTest, TheShopsHomePageWhereTheListBelongsIsThrottlingAndBacksOff) {
  testsupport::LoopbackServer trial;
  testsupport::ScriptedAnswer home = testsupport::ScriptedAnswer::Ok(
      "<!DOCTYPE html><html><head><title>京东(JD.COM)-正品低价、品质保障、配送及时、轻松购物！</title></head>"
      "<body><div class=\"news\">会员日 领取专属券</div></body></html>");
  // The home page comes with an ordinary success status, so only its content can tell it from a
  // list page.
  trial.SetDefault(home);
  UseTrialPeer(trial);
  OpenWindow();
  context->SetPageCount(20);
  Click("读数据按钮");
  EXPECT_EQ(window->RowCount(), 0);
  // Pages handed out after a home page came back wait the gap (recorded, never slept); how
  // many are handed out before the first answer depends on the workers' timing.
  for (const Pause& p : pauses) EXPECT_GE(p.amount * MillisecondsPerUnit(p.unit), 14000);
  EXPECT_GE(context->Applications().backOffMs.load(), 14000) << "the applications keep the longer gap";
  const std::vector<std::string> log = LogLines();
  // Only the start of the line is compared; the rest of its wording is left open.
  EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("采集受限：商店返回首页"); }),
            log.end());
}

TEST_F(TrialTest, NoPageNoRequest) {
  testsupport::LoopbackServer trial;
  UseTrialPeer(trial);
  OpenWindow();
  // Counted after the window is open, so that requests made while it opens are left out.
  const size_t before = trial.RequestCount();
  context->SetPageCount(0);
  window->SetControlText("编辑框4", "");
  Click("读数据按钮");
  EXPECT_EQ(trial.RequestCount(), before);
  // An empty run still logs all its stages and ends with a count of 0.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"采集开始。。。", "采集完成。。。载入中。。。", "载入完成，0"}));
}

}  // namespace
}  // namespace bexol::testing
