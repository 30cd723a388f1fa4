// Applied state, apply and the personal centre, per logged-in session.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <set>

#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

// Returns at most `count` ids from the first list page, in page order, and skips items without an
// id. A short page gives fewer, so tests that index far into the result check its size first.
std::vector<std::string> OpenIds(int port, std::size_t count) {
  std::vector<std::string> ids;
  for (const Element& item : AllByClass(Get(port, "/activity/getActivityList?page=1").body, "li", "item")) {
    const std::string id = PageReader::Attribute(item, "activity_id");
    if (!id.empty() && ids.size() < count) ids.push_back(id);
  }
  return ids;
}

// The ids that an applied-state answer names, read as JSON.
std::set<std::string> Named(const std::string& answer) {
  std::set<std::string> ids;
  const auto json = nlohmann::json::parse(answer);
  // The id has to be a JSON number, since get<long long> throws on a quoted one. It is turned back
  // into text to be compared with the ids read from the page.
  for (const auto& entry : json.at("data")) ids.insert(std::to_string(entry.at("activityId").get<long long>()));
  return ids;
}

// The list has 20 places whatever the number of ids: two ids give "a,b" followed by 18 commas with
// nothing between them. Ids after the twentieth are left out.
std::string StateQuery(const std::vector<std::string>& ids) {
  std::string list;
  for (std::size_t j = 0; j < 20; ++j) {
    if (j) list += ",";
    if (j < ids.size()) list += ids[j];
  }
  return "/user/getApplyStateByActivityIds?activityIds=" + list;
}

std::string ApplyTarget(const std::string& id, int source) {
  return "/migrate/apply?activityId=" + id + "&source=" + std::to_string(source);
}

// One session applies for the activities at index 1 and 3 while a second session applies for
// nothing, so a state kept per shop instead of per session would show up in the second answer.
// Refusals are recognised by the missing word "true" and by their message.
TEST(DemoShopApply, AppliedStateNamesExactlyTheSessionsApplications) {
  ShopOptions options;
  options.captchaCode = "AB23";
  auto shop = StartShop(options);
  const int port = shop->Addresses().trial;
  const auto ids = OpenIds(port, 6);
  ASSERT_EQ(ids.size(), 6u);
  const std::string alice = LogIn(*shop);
  const std::string bob = LogIn(*shop);

  const Answer loggedOut = Get(port, ApplyTarget(ids[0], 0));
  EXPECT_EQ(loggedOut.body.find("true"), std::string::npos);
  EXPECT_NE(loggedOut.body.find("未登录"), std::string::npos);

  // Index 1 is sent with source=0 and index 3 with source=1, so the message about following the
  // shop must appear for index 3 alone.
  for (std::size_t i : {1u, 3u}) {
    const Answer applied = Get(port, ApplyTarget(ids[i], i == 3 ? 1 : 0), alice);
    EXPECT_NE(applied.body.find("true"), std::string::npos) << applied.body;
    EXPECT_NE(applied.body.find("申请成功"), std::string::npos);
    EXPECT_EQ(applied.body.find("关注店铺") != std::string::npos, i == 3) << "source=1 follows the shop";
  }
  const Answer twice = Get(port, ApplyTarget(ids[1], 0), alice);
  EXPECT_EQ(twice.body.find("true"), std::string::npos);
  EXPECT_NE(twice.body.find("不能重复申请"), std::string::npos);
  // An id that is not among the listed ones is answered as an activity that has ended.
  const Answer over = Get(port, ApplyTarget("999999999", 0), alice);
  EXPECT_EQ(over.body.find("true"), std::string::npos);
  EXPECT_NE(over.body.find("已结束"), std::string::npos);

  std::vector<std::string> asked(ids.begin(), ids.end());
  asked.push_back("%E5%B7%B2%E7%94%B3%E8%AF%B7");  // a mark sent instead of an id
  // The comparison is of whole sets, so the ids not applied for, the text mark and the empty
  // places must all leave no trace in the answer.
  EXPECT_EQ(Named(Get(port, StateQuery(asked), alice).body), (std::set<std::string>{ids[1], ids[3]}));
  EXPECT_TRUE(Named(Get(port, StateQuery(asked), bob).body).empty()) << "another session";
  const Answer anonymous = Get(port, StateQuery(asked));
  // Without a session the body is searched as plain text, so this check does not depend on its
  // being JSON.
  for (const std::string& id : ids) EXPECT_EQ(anonymous.body.find(id), std::string::npos);
}

TEST(DemoShopApply, TooFrequentWhenCloserThanTheInterval) {
  ShopOptions options;
  options.captchaCode = "AB23";
  // A minute is far longer than two requests take, so the second one falls inside the interval. It
  // names another activity, which rules out a refusal for applying twice.
  options.minApplyIntervalMs = 60000;
  auto shop = StartShop(options);
  const int port = shop->Addresses().trial;
  const auto ids = OpenIds(port, 2);
  const std::string session = LogIn(*shop);
  EXPECT_NE(Get(port, ApplyTarget(ids[0], 0), session).body.find("true"), std::string::npos);
  const Answer busy = Get(port, ApplyTarget(ids[1], 0), session);
  EXPECT_EQ(busy.body.find("true"), std::string::npos);
  EXPECT_NE(busy.body.find("频繁"), std::string::npos);
}

// What each apply request of one session gets: ok, busy (a burst refusal), cap or 403.
std::string Kind(const Answer& answer) {
  // A 403 without the expected text becomes "403?", which matches no expected kind. An answer that
  // fits no kind is returned whole at the end, so the failed comparison prints it. The two
  // refusals are compared as complete bodies, because a looser search could mistake one for the
  // other.
  if (answer.status == 403) return answer.body.find("安全") != std::string::npos ? "403" : "403?";
  if (answer.body.find("\"success\":true") != std::string::npos) return "ok";
  if (answer.body == R"({"success":false,"message":"操作过于频繁，请稍后再试"})") return "busy";
  if (answer.body == R"({"success":false,"code":"LIMIT","message":"今日申请次数已达上限"})") return "cap";
  return answer.body;
}

TEST(DemoShopApply, TheShopPushesBackAsItsKnobsSay) {
  // Each case turns one knob and leaves the others at 0, where they have no effect. The burst case
  // shows a cycle: two accepted, three refused, then two accepted again. The forbid case shows no
  // cycle: after the two 403 answers the remaining three requests all succeed.
  struct Case {
    const char* name;
    int cap, burst, forbid;
    std::vector<std::string> kinds;
  } cases[] = {
      {"daily cap 2", 2, 0, 0, {"ok", "ok", "cap", "cap"}},
      {"burst 2", 0, 2, 0, {"ok", "ok", "busy", "busy", "busy", "ok", "ok", "busy"}},
      {"forbid after 2", 0, 0, 2, {"ok", "ok", "403", "403", "ok", "ok", "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShopOptions options;
    options.captchaCode = "AB23";
    options.dailyCap = c.cap;
    options.throttleBurst = c.burst;
    options.forbidAfter = c.forbid;
    // A new shop for each case keeps the counts of one case out of the next.
    auto shop = StartShop(options);
    const int port = shop->Addresses().trial;
    // Every request gets an activity of its own, since a repeated one would be refused for another
    // reason than the knob under test.
    const auto ids = OpenIds(port, c.kinds.size());
    ASSERT_EQ(ids.size(), c.kinds.size());
    const std::string session = LogIn(*shop);
    std::vector<std::string> kinds;
    for (const std::string& id : ids) kinds.push_back(Kind(Get(port, ApplyTarget(id, 0), session)));
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST(DemoShopApply, TheCapCountsAShopDay) {
  ShopOptions options;
  options.captchaCode = "AB23";
  options.dailyCap = 1;
  std::atomic<std::int64_t> now{1765843200000};  // 08:00 in UTC+8
  // The shop reads its time through this reference, so `now` is declared before the shop and
  // outlives it.
  auto shop = StartShop(options, [&now] { return now.load(); });
  const int port = shop->Addresses().trial;
  const auto ids = OpenIds(port, 3);
  ASSERT_EQ(ids.size(), 3u);
  const std::string session = LogIn(*shop);
  EXPECT_EQ(Kind(Get(port, ApplyTarget(ids[0], 0), session)), "ok");
  EXPECT_EQ(Kind(Get(port, ApplyTarget(ids[1], 0), session)), "cap");
  // From 08:00, 16 hours lead to exactly 00:00 in UTC+8, while the date in UTC is still the same.
  // A cap counted by UTC days would go on refusing here.
  now += 16LL * 3600 * 1000;  // the next day began at midnight in UTC+8
  // The same activity was refused under the cap before. Its success now also shows that the capped
  // request was not stored as an application.
  EXPECT_EQ(Kind(Get(port, ApplyTarget(ids[1], 0), session)), "ok");
  EXPECT_EQ(Kind(Get(port, ApplyTarget(ids[2], 0), session)), "cap");
  shop->Stop();
}

TEST(DemoShopApply, MyTrialsListsApplicationsNewestFirstThenHistory) {
  ShopOptions options;
  options.captchaCode = "AB23";
  options.history = 12;
  auto shop = StartShop(options);
  const int port = shop->Addresses().trial;
  const auto ids = OpenIds(port, 2);
  const std::string session = LogIn(*shop);
  Get(port, ApplyTarget(ids[0], 0), session);
  Get(port, ApplyTarget(ids[1], 1), session);

  std::vector<std::string> listed;
  // The loop runs far past the end of the list on purpose: each page must answer 200, and pages
  // from the third on must hold no items. The whole list therefore has to fit on the first two
  // pages.
  for (int page = 1; page <= 100; ++page) {
    const Answer answer = Get(port, "/user/myTrial?page=" + std::to_string(page) + "&selected=1", session);
    ASSERT_EQ(answer.status, 200);
    for (const Element& item : AllByClass(answer.body, "div", "list-detail-item")) {
      listed.push_back(PageReader::Attribute(item, "activity_id"));
      std::size_t ignored = 0;
      const Element name = PageReader::Find(item.content, "div", "class=\"p-name\"", 0, &ignored);
      EXPECT_FALSE(PageReader::InnerText(PageReader::Find(name.content, "a", "", 0, &ignored), "a").empty());
      const Element t1 = PageReader::Find(item.content, "div", "class=\"t1\"", 0, &ignored);
      EXPECT_FALSE(PageReader::InnerText(PageReader::Find(t1.content, "b", "", 0, &ignored), "b").empty());
      const Element price = PageReader::Find(item.content, "div", "class=\"p-price \"", 0, &ignored);
      // rfind with position 0 can match at the very start only, so this tests that the class
      // begins with "J-p-".
      EXPECT_EQ(PageReader::Attribute(PageReader::Find(price.content, "span", "", 0, &ignored), "class").rfind("J-p-", 0), 0u);
      // Thirteen characters is the length of a present-day time in milliseconds.
      EXPECT_EQ(PageReader::Attribute(item, "end_time").size(), 13u);
    }
    if (page > 2) {
      EXPECT_TRUE(AllByClass(answer.body, "div", "list-detail-item").empty());
    }
  }
  // Two applications and 12 history entries make 14. The later application, ids[1], comes first.
  ASSERT_EQ(listed.size(), 14u);
  EXPECT_EQ(listed[0], ids[1]);
  EXPECT_EQ(listed[1], ids[0]);
  EXPECT_TRUE(AllByClass(Get(port, "/user/myTrial?page=1&selected=1").body, "div", "list-detail-item").empty())
      << "no session, no items";
}

TEST(DemoShopApply, EveryKthAcceptedApplicationIsWonOnTheTrialList) {
  ShopOptions options;
  options.captchaCode = "AB23";
  options.history = 3;
  // With 2, the second and the fourth accepted application win, and the second of those wins is
  // shown as claimed.
  options.winEvery = 2;
  auto shop = StartShop(options);
  const int port = shop->Addresses().trial;
  const auto ids = OpenIds(port, 4);
  ASSERT_EQ(ids.size(), 4u);
  const std::string session = LogIn(*shop);
  for (const std::string& id : ids) Get(port, ApplyTarget(id, 0), session);
  Get(port, ApplyTarget(ids[0], 0), session);  // refused as applied before: counts for nothing

  std::vector<std::string> states;
  for (const Element& item :
       AllByClass(Get(port, "/user/myTrial?page=1&selected=1", session).body, "div", "list-detail-item")) {
    std::size_t ignored = 0;
    states.push_back(PageReader::InnerText(PageReader::Find(item.content, "div", "class=\"state\"", 0, &ignored), "div"));
  }
  const std::string won = "恭喜您获得试用资格，请于 7 日内领取";
  const std::string claimed = "恭喜您获得试用资格，已领取";  // every second win
  const std::string waiting = "申请成功，等待公布";
  const std::string lost = "很遗憾，您未中选";
  // Read from the newest: the fourth application is claimed, the third waits, the second is won,
  // the first waits, and the three history entries follow as lost. Had the refused fifth request
  // been listed, there would be eight states.
  EXPECT_EQ(states, (std::vector<std::string>{claimed, waiting, won, waiting, lost, lost, lost}));  // newest first
  // The shop records which page numbers were asked for, and this test asked for page 1 once.
  EXPECT_EQ(shop->MyTrialPages(), (std::vector<int>{1}));
  shop->Stop();
}

}  // namespace
}  // namespace bexol::demoshop::testing
