// The hosted data service: the notice and the signed counters.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "demo-shop/data_service.h"
#include "demo-shop/shop_text.h"
#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

// Kept percent-encoded because it goes into the request target as it stands; the signature is made
// from the decoded form.
constexpr const char* kDayName = "%E6%97%A5%E8%AE%BF%E9%97%AE";  // 日访问

// The address as the program builds and signs it: values in sorted-name order, the secret,
// the name in plain UTF-8, MD5 in upper case.
std::string CounterTarget(const DemoShop& shop, const std::string& method, const std::string& type,
                          const std::string& name, int value) {
  const std::string key = shop.Options().appKey;
  const std::string plainName = PercentDecode(name);
  // The names sort as app_key, name, s, type, value, although the address lists them in another
  // order. The value of `s` is the whole "App.Main_Counter." text with the method, and the sign
  // takes no part in its own calculation. A change to this order makes the service refuse the
  // request.
  const std::string sign = Md5Hex(key + plainName + "App.Main_Counter." + method + type + std::to_string(value) +
                                      shop.Options().appSecret,
                                  true);
  return "/?s=App.Main_Counter." + method + "&type=" + type + "&name=" + name + "&value=" + std::to_string(value) +
         "&app_key=" + key + "&sign=" + sign;
}

nlohmann::json Json(const Answer& answer) {
  EXPECT_EQ(answer.status, 200);
  // With exceptions switched off, text that is not JSON gives a discarded value here. Refusals
  // pass the status check too, since the service answers them with HTTP 200 and reports the
  // refusal in the "ret" field.
  return nlohmann::json::parse(answer.body, nullptr, false);
}

TEST(DemoShopDataService, NoticeNeedsTheKeyAndTheSign) {
  auto shop = StartShop(ShopOptions{});
  const int port = shop->Addresses().data;
  const std::string good = "/?s=App.Main_Meta.Get&key=bexolgg&app_key=" + shop->Options().appKey +
                           "&sign=" + shop->Options().noticeSign;
  const auto json = Json(Get(port, good));
  // The notice sits two levels deep: the outer "data" belongs to the service's answer, the inner
  // one holds the text.
  const std::string text = json.at("data").at("data").at("text").get<std::string>();
  EXPECT_NE(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("bexol"), std::string::npos);
  EXPECT_NE(text.find("演示商店"), std::string::npos);
  // Each bad address differs from the good one in one value, first the sign and then the key, so
  // both must be checked for both to be refused.
  for (const std::string& bad : {"/?s=App.Main_Meta.Get&key=bexolgg&app_key=" + shop->Options().appKey + "&sign=0",
                                 "/?s=App.Main_Meta.Get&key=other&app_key=" + shop->Options().appKey + "&sign=" +
                                     shop->Options().noticeSign}) {
    SCOPED_TRACE(bad);
    const auto refused = Json(Get(port, bad));
    EXPECT_NE(refused.at("ret"), 200);
    EXPECT_FALSE(refused.at("data").contains("data"));
  }
}

TEST(DemoShopDataService, SignatureFollowsSortedNamesAndTheSecret) {
  const std::string query = "s=App.Main_Counter.Update&type=day&name=%E6%97%A5%E8%AE%BF%E9%97%AE&value=1&app_key=K";
  EXPECT_EQ(CounterSignature(query, "S"), Md5Hex("K日访问App.Main_Counter.Updateday1S", true));
  // A sign already in the query does not change the result, so the signature can be worked out
  // from a complete received query.
  EXPECT_EQ(CounterSignature(query + "&sign=whatever", "S"), CounterSignature(query, "S"));
  EXPECT_EQ(CounterSignature(query, "S").size(), 32u);
}

// Update does not create a counter: it answers err_code 1 until Setup has stored the first value.
// Setup with 1 and Update with 1 then give 2. Both types use the same name in one shop, so the
// second round also shows that "day" and "forever" are counted apart.
TEST(DemoShopDataService, UpdateMissingThenSetupThenUpdate) {
  auto shop = StartShop(ShopOptions{});
  const int port = shop->Addresses().data;
  for (const char* type : {"day", "forever"}) {
    SCOPED_TRACE(type);
    auto missing = Json(Get(port, CounterTarget(*shop, "Update", type, kDayName, 1)));
    EXPECT_EQ(missing.at("data").at("err_code"), 1);
    auto setup = Json(Get(port, CounterTarget(*shop, "Setup", type, kDayName, 1)));
    EXPECT_EQ(setup.at("data").at("err_code"), 0);
    EXPECT_EQ(setup.at("data").at("after_value"), 1);
    auto update = Json(Get(port, CounterTarget(*shop, "Update", type, kDayName, 1)));
    EXPECT_EQ(update.at("data").at("err_code"), 0);
    EXPECT_EQ(update.at("data").at("after_value"), 2);
  }
}

TEST(DemoShopDataService, TamperedSignatureIsRefused) {
  auto shop = StartShop(ShopOptions{});
  const int port = shop->Addresses().data;
  Get(port, CounterTarget(*shop, "Setup", "forever", kDayName, 1));
  std::string target = CounterTarget(*shop, "Update", "forever", kDayName, 1);
  // The value is changed after signing, so the sign still belongs to value=1. The 8 is the length
  // of "&value=1". replace edits `target` in place and returns it, and `tampered` is a copy of the
  // result.
  const std::string tampered = target.replace(target.find("&value=1"), 8, "&value=9");
  const auto refused = Json(Get(port, tampered));
  EXPECT_NE(refused.at("ret"), 200);
  EXPECT_FALSE(refused.at("data").contains("after_value"));
  EXPECT_FALSE(refused.at("data").contains("err_code"));
  // Setup left the counter at 1, so a correct update gives 2. Had the altered request been
  // counted, the 9 would show in this value.
  const auto counted = Json(Get(port, CounterTarget(*shop, "Update", "forever", kDayName, 1)));
  EXPECT_EQ(counted.at("data").at("after_value"), 2) << "the refused request changed nothing";
}

TEST(DemoShopDataService, DayCounterStartsAgainNextDay) {
  // The clock function holds its own shared reference, so the time value exists for as long as the
  // shop keeps that function.
  auto now = std::make_shared<std::atomic<std::int64_t>>(1523671200000);  // 2018-04-14 10:00 UTC+8
  auto shop = StartShop(ShopOptions{}, [now] { return now->load(); });
  const int port = shop->Addresses().data;
  Get(port, CounterTarget(*shop, "Setup", "day", kDayName, 1));
  Get(port, CounterTarget(*shop, "Setup", "forever", kDayName, 1));
  EXPECT_EQ(Json(Get(port, CounterTarget(*shop, "Update", "day", kDayName, 1))).at("data").at("after_value"), 2);
  now->store(1523671200000 + 24LL * 3600 * 1000);
  // A full day later the day counter is missing again, so Update answers err_code 1 as it does
  // before a Setup. The other counter kept its 1 and moves on to 2.
  EXPECT_EQ(Json(Get(port, CounterTarget(*shop, "Update", "day", kDayName, 1))).at("data").at("err_code"), 1);
  EXPECT_EQ(Json(Get(port, CounterTarget(*shop, "Update", "forever", kDayName, 1))).at("data").at("after_value"), 2);
}

}  // namespace
}  // namespace bexol::demoshop::testing
