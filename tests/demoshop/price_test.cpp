// The price service's script answer and its captcha marker.
#include <gtest/gtest.h>

#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

// The SKU list goes between these two pieces. The callback name must match the start of the answer
// that the first test expects.
constexpr const char* kPrefix = "/prices/mgets?callback=jQuery4409302&skuIds=";
constexpr const char* kSuffix = "&source=try&pdtk=&pduid";

// An item without a price element still adds an empty entry, since Find and Attribute give empty
// results for it. The list therefore keeps one entry per item, in page order.
std::vector<std::string> SkusOfFirstPage(int trialPort) {
  std::vector<std::string> skus;
  for (const Element& item : AllByClass(Get(trialPort, "/activity/getActivityList?page=1").body, "li", "item")) {
    std::size_t ignored = 0;
    const Element price = PageReader::Find(item.content, "div", "class=\"p-price \"", 0, &ignored);
    std::string tag = PageReader::Attribute(PageReader::Find(price.content, "span", "", 0, &ignored), "class");
    // Drops the four-character prefix, so J-p-123 becomes 123.
    if (tag.rfind("J-p-", 0) == 0) tag = tag.substr(4);
    skus.push_back(tag);
  }
  return skus;
}

TEST(DemoShopPrices, OneObjectPerSkuInRequestOrderWithPLast) {
  auto shop = StartShop(ShopOptions{});
  const auto skus = SkusOfFirstPage(shop->Addresses().trial);
  ASSERT_EQ(skus.size(), 20u);
  std::string list;
  // %2C is an encoded comma: SKUs 5 and 6 give J_5%2CJ_6.
  for (const std::string& sku : skus) list += (list.empty() ? "J_" : "%2CJ_") + sku;
  list += "%2CJ_1%2CJ_";  // a SKU the shop does not sell and an empty one
  const Answer answer = Get(shop->Addresses().price, kPrefix + list + kSuffix);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.rfind("jQuery4409302([", 0), 0u) << answer.body.substr(0, 40);
  EXPECT_EQ(answer.body.substr(answer.body.size() - 3), "]);");
  // The right marker includes the closing brace, so a clean price comes out only when p is the
  // last field of its object, as in "p":"-1.00"}.
  const auto prices = AllBetween(answer.body, "\"p\":\"", "\"}");
  ASSERT_EQ(prices.size(), skus.size() + 2);
  const auto ids = AllBetween(answer.body, "\"id\":\"", "\"");
  // Equal sizes are asserted before the loop indexes both lists in step with skus.
  ASSERT_EQ(ids.size(), skus.size() + 2);
  bool someQuoted = false;
  for (std::size_t i = 0; i < skus.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ids[i], "J_" + skus[i]);
    const double price = std::stod(prices[i]);
    // -1 is allowed here for a SKU without a price, so someQuoted has to prove separately that at
    // least one real price came back.
    EXPECT_GE(price, -1.0);
    EXPECT_LT(price, 5000.0);
    // The third character from the end must be the point, which means two decimals, as in 12.50.
    EXPECT_EQ(prices[i].substr(prices[i].size() - 3, 1), ".");
    someQuoted = someQuoted || price > 0;
  }
  EXPECT_TRUE(someQuoted);
  // The two extra SKUs were appended last, so their answers sit right after those of the listed
  // items.
  EXPECT_EQ(prices[skus.size()], "-1.00");
  EXPECT_EQ(prices[skus.size() + 1], "-1.00");
  EXPECT_EQ(answer.body.find("pdos_captcha"), std::string::npos);
}

TEST(DemoShopPrices, CaptchaMarkerFromTheKthRequestOn) {
  ShopOptions options;
  options.priceCaptchaAfter = 3;
  auto shop = StartShop(options);
  const std::string target = std::string(kPrefix) + "J_100%2CJ_200" + kSuffix;
  for (int request = 1; request <= 5; ++request) {
    SCOPED_TRACE(request);
    const Answer answer = Get(shop->Addresses().price, target);
    ASSERT_EQ(answer.status, 200);
    const bool marked = answer.body.find("pdos_captcha") != std::string::npos;
    // With a threshold of 3, requests 1 and 2 return two prices each, while 3, 4 and 5 carry the
    // marker and no prices. The same shop serves all five, so its count carries over from one
    // request to the next.
    EXPECT_EQ(marked, request >= 3);
    EXPECT_EQ(AllBetween(answer.body, "\"p\":\"", "\"}").size(), marked ? 0u : 2u);
  }
}

}  // namespace
}  // namespace bexol::demoshop::testing
