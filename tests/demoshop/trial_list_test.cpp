// The trial site's list pages, read with the program's element rules.
#include <gtest/gtest.h>

#include <set>

#include "demo-shop/catalog.h"
#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

// -1 marks a page without a count. In IdsOver it makes the page loop run zero times.
int PageCountOf(const std::string& page) {
  const std::string text = TextBetween(page, "<em>共<b>", "</b>页");
  return text.empty() ? -1 : std::stoi(text);
}

// All fields stay text, and an empty one means that the attribute or element was missing or empty.
struct ListItem {
  std::string id, start, end, sku, name, units, priceTag;
};

// Incomplete items are kept as rows with empty fields, so callers can count them. Searches below
// the item level use its own content, which keeps one item's values out of another's row.
std::vector<ListItem> ItemsOf(const std::string& page) {
  std::vector<ListItem> items;
  for (const Element& item : AllByClass(page, "li", "item")) {
    ListItem row;
    row.id = PageReader::Attribute(item, "activity_id");
    row.start = PageReader::Attribute(item, "start_time");
    row.end = PageReader::Attribute(item, "end_time");
    row.sku = PageReader::Attribute(item, "sku_id");
    std::size_t ignored = 0;
    row.name = PageReader::InnerText(PageReader::Find(item.content, "div", "class=\"p-name\"", 0, &ignored), "div");
    const Element t1 = PageReader::Find(item.content, "div", "class=\"t1\"", 0, &ignored);
    row.units = t1.found ? PageReader::InnerText(PageReader::Find(t1.content, "b", "", 0, &ignored), "b") : "";
    // The class value ends in a space, and the exact match needs it.
    const Element price = PageReader::Find(item.content, "div", "class=\"p-price \"", 0, &ignored);
    row.priceTag = price.found ? PageReader::Attribute(PageReader::Find(price.content, "span", "", 0, &ignored), "class")
                               : "";
    items.push_back(row);
  }
  return items;
}

// Page 1 is read once for the count and again in the loop. The filter goes on every request, so
// the count belongs to the filtered list; a filter that is not empty must begin with an ampersand.
std::set<std::string> IdsOver(int port, const std::string& filter) {
  std::set<std::string> ids;
  const int pages = PageCountOf(Get(port, "/activity/getActivityList?page=1" + filter).body);
  for (int page = 1; page <= pages; ++page) {
    for (const ListItem& item : ItemsOf(Get(port, "/activity/getActivityList?page=" + std::to_string(page) + filter).body)) {
      // The key joins id and start time, so equal ids with different start times stay separate
      // entries.
      ids.insert(item.id + "/" + item.start);
    }
  }
  return ids;
}

TEST(DemoShopTrialList, PagesCarryTheCountAndWellFormedItems) {
  ShopOptions options;
  options.pages = 4;
  options.itemsPerPage = 20;
  auto shop = StartShop(options);
  const int port = shop->Addresses().trial;
  int total = 0;
  int quirks = 0;
  std::set<std::string> ids;
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    const Answer answer = Get(port, "/activity/getActivityList?page=" + std::to_string(page));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(PageCountOf(answer.body), 4);
    EXPECT_GT(answer.body.size(), 20000u) << "realistic surroundings";
    const auto items = ItemsOf(answer.body);
    // Three full pages of 20 and a last page of 14 make the total of 74 checked below.
    EXPECT_EQ(items.size(), page < 4 ? 20u : 14u);
    for (const ListItem& item : items) {
      total++;
      const bool complete = !item.id.empty() && !item.sku.empty() && !item.name.empty() && !item.units.empty() &&
                            !item.priceTag.empty();
      // Incomplete items are counted and skipped, because stoi below would throw on empty units.
      if (!complete) {
        quirks++;
        continue;
      }
      ids.insert(item.id);
      EXPECT_EQ(item.start.size(), 13u);
      EXPECT_EQ(item.end.size(), 13u);
      // This compares text, not numbers. For digits the order is the same only because both values
      // have the length of 13 checked above.
      EXPECT_LT(item.start, item.end);
      EXPECT_EQ(item.priceTag, "J-p-" + item.sku);
      const int units = std::stoi(item.units);
      EXPECT_GE(units, 1);
      EXPECT_LE(units, 50);
      // InnerText keeps nested markup, so a bracket here would mean that the name holds a tag.
      EXPECT_EQ(item.name.find('<'), std::string::npos) << item.name;
    }
  }
  EXPECT_EQ(total, 74);
  // A repeated id would shrink the set and leave the sum below 74.
  EXPECT_EQ(ids.size() + static_cast<std::size_t>(quirks), 74u) << "ids are distinct";
  // A page past the end still reports the real count of 4 but lists no items.
  const auto beyond = Get(port, "/activity/getActivityList?page=5").body;
  EXPECT_EQ(PageCountOf(beyond), 4);
  EXPECT_TRUE(ItemsOf(beyond).empty());
}

TEST(DemoShopTrialList, SomeItemsLackAnAttributeOrElementAndNamesHoldFilterWords) {
  ShopOptions options;  // 12 pages of 20
  auto shop = StartShop(options);
  // The flags gather over all pages, since a single page need not show any of these cases.
  bool missingPrice = false, missingId = false, filterWord = false;
  for (int page = 1; page <= 12; ++page) {
    for (const ListItem& item : ItemsOf(Get(shop->Addresses().trial, "/activity/getActivityList?page=" + std::to_string(page)).body)) {
      missingPrice = missingPrice || item.priceTag.empty();
      missingId = missingId || item.id.empty();
      for (const char* word : {"手机壳", "钢化膜", "海鲜", "精油", "婴儿", "30天", "蕾丝", "护垫"}) {
        filterWord = filterWord || item.name.find(word) != std::string::npos;
      }
    }
  }
  // Either kind of gap is enough; the test does not ask for both.
  EXPECT_TRUE(missingPrice || missingId);
  EXPECT_TRUE(filterWord);
}

TEST(DemoShopTrialList, CategoryFilterSplitsTheListAndCountsItsOwnPages) {
  ShopOptions options;
  options.pages = 6;
  options.itemsPerPage = 10;
  auto shop = StartShop(options);
  const int port = shop->Addresses().trial;
  const auto all = IdsOver(port, "");
  const auto phones = IdsOver(port, "&cids=652,9987");
  const auto appliances = IdsOver(port, "&cids=737");
  const auto both = IdsOver(port, "&cids=652,9987,737");
  EXPECT_FALSE(phones.empty());
  EXPECT_FALSE(appliances.empty());
  EXPECT_LT(phones.size(), all.size());
  // The sizes add up only if no item is in both groups and the combined filter returns exactly
  // their union.
  EXPECT_EQ(phones.size() + appliances.size(), both.size());
  for (const auto& id : phones) EXPECT_TRUE(all.count(id)) << id;
  const int phonePages = PageCountOf(Get(port, "/activity/getActivityList?page=1&cids=652,9987").body);
  // Integer division rounded up to whole pages of 10: 40 items give 4 pages, 41 give 5.
  EXPECT_EQ(phonePages, static_cast<int>((phones.size() + 9) / 10));
  // The loop driver's filter keeps type 3 only, and the count follows it.
  const auto typed = IdsOver(port, "&activityType=3&activityState=0");
  EXPECT_LE(typed.size(), all.size());
  // The type filter may drop some items but has to keep more than half of the full list.
  EXPECT_GT(typed.size(), all.size() / 2);
}

TEST(DemoShopTrialList, ItemPageAndUnknownPages) {
  ShopOptions options;
  options.pages = 1;
  auto shop = StartShop(options);
  const int port = shop->Addresses().trial;
  const auto items = ItemsOf(Get(port, "/activity/getActivityList?page=1").body);
  std::string id;
  for (const ListItem& item : items) {
    // Takes the first item with both an id and a name, as the address needs one and the content
    // check the other; one page is enough.
    if (!item.id.empty() && !item.name.empty()) {
      const Answer page = Get(port, "/" + item.id + ".html");
      EXPECT_EQ(page.status, 200);
      EXPECT_NE(page.body.find(item.name), std::string::npos);
      break;
    }
  }
  // A well-formed item address with an id that is not listed gets 404, just like an unknown path.
  EXPECT_EQ(Get(port, "/1.html").status, 404);
  EXPECT_EQ(Get(port, "/nothing/here").status, 404);
}

}  // namespace
}  // namespace bexol::demoshop::testing
