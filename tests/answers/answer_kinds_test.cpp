// The answer reader's tables, each with answers as the shop gives them (and as users have
// reported them): a lost session, the day's cap, the shop pushing back, and what a
// refusal says of the user and the trial.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/memory_desk.h"
#include "settings/site_settings.h"
#include "text/convert.h"
#include "trial/answer_kinds.h"
#include "trial/answer_reading.h"

namespace bexol {
namespace {

// The escaped form of a UTF-8 literal's characters, as the shop often sends them.
std::string Escaped(const char* utf8) {
  std::string out;
  for (char16_t c : Utf8ToUtf16(utf8)) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

std::string Json(const std::string& code, const std::string& message) {
  return R"({"success":false,"code":")" + code + R"(","message":")" + message + R"("})";
}

const char* const kLoginPage =
    "<!DOCTYPE html><html><head><title>京东-欢迎登录</title></head><body><form id=\"formlogin\">"
    "<input id=\"uuid\" type=\"hidden\" name=\"uuid\" value=\"x\"/>"
    "<input id=\"loginname\" type=\"text\" class=\"itxt\" name=\"loginname\" tabindex=\"1\"/></form></body></html>";

// What a busy shop sends where data belongs.
const char* const kHomePage =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>京东(JD.COM)-正品低价、品质保障、配送及时、轻松购物！"
    "</title>\n</head><body><div class=\"news\">会员日 领取专属券</div></body></html>";

TEST(NotLoggedInSignals, OneTableForEveryReader) {
  const struct {
    const char* what;
    std::string body;  // UTF-8 as it came
    bool onLoginSite;
    bool notLoggedIn;
  } cases[] = {
      // The shop's own answers.
      {"code", Json("NOT_LOGIN", "x"), false, true},
      {"check, message only", R"({"success":false,"message":"未登录"})", false, true},
      {"apply, other code", Json("-1", "请先登录"), false, true},
      {"demo shop", Json("NOT_LOGIN", "您还未登录，请登录后再申请"), false, true},
      {"escaped", Json("-1", Escaped("登录已失效，请重新登录")), false, true},
      {"expired", Json("401", "登录已过期"), false, true},
      {"please log in", Json("", "请登录"), false, true},
      {"please log in again", Json("", "请重新登录"), false, true},
      {"again, after a bare no", Json("", "申请失败，请重新登录后再试"), false, true},
      {"state gone", Json("", "用户登录状态已失效"), false, true},
      // Users' reports: other wordings, and 登陆 as it is often spelt.
      {"not yet", Json("", "您还没有登录"), false, true},
      {"not yet, then a member's account", Json("", "您还没有登录，请先登录会员账号"), false, true},
      {"please log in first, 登陆", Json("", "请先登陆"), false, true},
      {"expired, 登陆", Json("", "登陆已失效，请重新登陆"), false, true},
      {"information gone", Json("", "登录信息已失效"), false, true},
      {"state gone, again", Json("", "登录状态失效，请重新登录"), false, true},
      {"full-width, trailing ellipsis", Json("", "请先登录！…"), false, true},
      {"the session expired", Json("", "会话已过期，请重新登录"), false, true},
      {"login page by redirect", "<html><body>passport</body></html>", true, true},
      {"login form", kLoginPage, false, true},
      // Not the session.
      {"product name", Json("OVER", "【登录有礼】保温杯 该活动已结束"), false, false},
      {"product name in a page", "<div class=\"p-name\">请登录后领取的纸巾</div>", false, false},
      {"advice beside another reason", Json("", "该活动仅限会员参与，请登录会员账号查看"), false, false},
      {"advice after a full trial", Json("", "申请人数已满，请登录APP查看其它试用"), false, false},
      {"to the app", Json("", "请登录京东APP参与"), false, false},
      {"logged in", Json("", "您已登录"), false, false},
      {"never logged in, eligibility", Json("", "仅限一年内未登录过的新用户申请"), false, false},
      {"30 days away, eligibility", Json("", "该活动仅限30天未登录用户参与"), false, false},
      {"90 days within, eligibility", Json("", "该活动仅限90天内未登录京东的用户参与"), false, false},
      {"30 days back, eligibility", Json("", "本活动限30日未登录老用户回归"), false, false},
      {"long away, eligibility", Json("", "长期未登录用户专享"), false, false},
      {"old users, eligibility", Json("", "本活动限新用户，老用户未登录也不可参与"), false, false},
      {"success", R"({"success":true,"message":"申请成功！"})", false, false},
      {"message in another member", R"({"success":false,"code":"请先登录","message":"该活动已结束"})", false, false},
      {"error page", "<html><body>500 Internal Server Error</body></html>", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string gbk = Utf8ToGbk(c.body);
    EXPECT_EQ(AnswerSaysNotLoggedIn(gbk, c.onLoginSite), c.notLoggedIn);
    EXPECT_EQ(ReadApplyAnswer(200, gbk, c.onLoginSite).verdict == ApplyVerdict::NotLoggedIn, c.notLoggedIn);
    EXPECT_EQ(ReadCheckAnswer(c.body, c.onLoginSite).verdict == CheckVerdict::NotLoggedIn, c.notLoggedIn);
  }
}

TEST(NotLoggedInSignals, TheLoginSiteIsItsHostAndPort) {
  EXPECT_TRUE(IsOnLoginSite("https://passport.jd.com/new/login.aspx?ReturnUrl=x", "passport.jd.com"));
  EXPECT_TRUE(IsOnLoginSite("https://PASSPORT.jd.com:443/uc/login", "passport.jd.com"));
  EXPECT_TRUE(IsOnLoginSite("https://127.0.0.1:4431/new/login.aspx", "127.0.0.1:4431"));
  // The demo shop's sites share one host: only the port tells them apart.
  EXPECT_FALSE(IsOnLoginSite("http://127.0.0.1:8080/migrate/apply", "127.0.0.1:4431"));
  EXPECT_FALSE(IsOnLoginSite("https://try.jd.com/user/myTrial", "passport.jd.com"));
  EXPECT_FALSE(IsOnLoginSite("", "passport.jd.com"));
  EXPECT_FALSE(IsOnLoginSite("https://passport.jd.com/", ""));
}

TEST(ApplyAnswers, EachMessageReadsAsOneKind) {
  const struct {
    const char* what;
    int status;
    std::string body;
    ApplyVerdict verdict;
  } cases[] = {
      {"success", 200, R"({"success":true,"code":"APPLY_OK","message":"申请成功！请耐心等待审核结果"})", ApplyVerdict::Success},
      // The day's cap: the demo shop's answer, escaped, and other wordings of the day.
      {"demo shop cap", 200, Json("LIMIT", "今日申请次数已达上限"), ApplyVerdict::DailyCap},
      {"cap, escaped", 200, Json("LIMIT", Escaped("今日申请次数已达上限")), ApplyVerdict::DailyCap},
      {"cap by code alone", 200, Json("LIMIT", "x"), ApplyVerdict::DailyCap},
      {"cap, per day", 200, Json("", "每日最多申请300个试用，已达上限"), ApplyVerdict::DailyCap},
      {"cap, today's count", 200, Json("", "您今天的申请次数已用完"), ApplyVerdict::DailyCap},
      {"cap, that day", 200, Json("", "当日申请已达上限，明天再来"), ApplyVerdict::DailyCap},
      // One trial full, or the follow list full: a refusal of that trial only.
      {"trial full", 200, Json("", "该活动申请人数已达上限"), ApplyVerdict::Refused},
      {"follow list full", 200, Json("", "您关注的店铺数量已达上限"), ApplyVerdict::Refused},
      {"trial full, coded", 200, Json("FULL", "该活动申请人数已达上限"), ApplyVerdict::Refused},
      // The shop pushing back.
      {"busy", 200, Json("BUSY", "操作过于频繁，请稍后再试"), ApplyVerdict::Throttled},
      {"too fast", 200, Json("", "您申请太快了"), ApplyVerdict::Throttled},
      {"patience today", 200, Json("", "今日请求次数过多，请稍后再试"), ApplyVerdict::Throttled},
      {"403 page", 403, "<html>risk</html>", ApplyVerdict::Throttled},
      {"429", 429, "slow down", ApplyVerdict::Throttled},
      {"503 empty", 503, "", ApplyVerdict::Throttled},
      {"no answer", 0, "", ApplyVerdict::Throttled},
      {"a page", 200, "<html>home</html>", ApplyVerdict::Throttled},
      {"the shop's home page", 200, kHomePage, ApplyVerdict::Throttled},
      {"too fast, a user's report", 200, Json("", "操作不要太快哦"), ApplyVerdict::Throttled},
      {"too fast, full-width", 200, Json("", "操作太快了！！～"), ApplyVerdict::Throttled},
      {"null", 200, "null", ApplyVerdict::Throttled},
      {"white space", 200, " \r\n", ApplyVerdict::Throttled},
      // A lost session wins over the status and the other words.
      {"lost, then later", 200, Json("-1", "登录已过期，请稍后重新登录"), ApplyVerdict::NotLoggedIn},
      {"login form on 403", 403, kLoginPage, ApplyVerdict::NotLoggedIn},
      // Plain refusals.
      {"applied before", 200, Json("APPLIED", "您已提交过申请，不能重复申请"), ApplyVerdict::Refused},
      {"applied before, though a success", 200,
       R"({"success":true,"message":"您的申请已成功提交，请勿重复申请…"})", ApplyVerdict::Refused},
      {"a success that says 已申请成功", 200, R"({"success":true,"message":"您已申请成功"})", ApplyVerdict::Success},
      {"only for 种草官", 200, Json("", "抱歉，此试用需为种草官才能申请。查看下方详情了解更多"), ApplyVerdict::Refused},
      {"over", 200, Json("OVER", "该活动已结束"), ApplyVerdict::Refused},
      {"not JSON", 200, "ok", ApplyVerdict::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadApplyAnswer(c.status, Utf8ToGbk(c.body)).verdict, c.verdict);
  }
}

TEST(ApplyAnswers, TheDayCapNeedsTheDayAndTheCount) {
  const struct {
    const char* message;
    bool cap;
  } cases[] = {
      {"今日申请次数已达上限", true},   {"该活动申请人数已达上限", false}, {"您关注的店铺数量已达上限", false},
      {"今天已达上限", true},           {"每日申请次数有限", true},        {"申请次数已达上限", false},
      {"今日活动已结束", false},        {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(MessageSaysDailyCap(Gbk(c.message)), c.cap);
  }
}

TEST(RefusalKinds, WhatARefusalSaysOfTheUserAndTheTrial) {
  const struct {
    const char* message;
    RefusalKind kind;
  } cases[] = {
      // Applied before.
      {"请勿重复申请", RefusalKind::AppliedBefore},
      {"您已提交过申请，不能重复申请", RefusalKind::AppliedBefore},  // the demo shop's
      {"该商品您已申请", RefusalKind::AppliedBefore},
      {"您已经申请过该试用", RefusalKind::AppliedBefore},
      // Never for this user.
      {"该活动仅限种草官申请", RefusalKind::ForGood},
      {"该试用仅限PLUS会员申请", RefusalKind::ForGood},
      {"该活动已结束", RefusalKind::ForGood},  // the demo shop's
      {"您不符合本次试用的申请条件", RefusalKind::ForGood},
      {"您的账户等级不满足申请要求", RefusalKind::ForGood},
      {"没有申请资格", RefusalKind::ForGood},
      // Nothing lasting.
      {"申请失败", RefusalKind::Plain},
      {"该活动申请人数已达上限", RefusalKind::Plain},
      {"已申请人数过多，请换一个试用", RefusalKind::Plain},
      {"系统繁忙", RefusalKind::Plain},
      {"", RefusalKind::Plain},
      // Throttling, the cap and a lost session never mark a trial, whatever else they say.
      {"操作过于频繁，请稍后再试", RefusalKind::Plain},
      {"会员申请太快，请稍后再试", RefusalKind::Plain},
      {"今日申请次数已达上限", RefusalKind::Plain},
      {"今日已申请次数已达上限", RefusalKind::Plain},
      {"每日会员申请次数已达上限", RefusalKind::Plain},
      {"您还未登录，请登录后再申请", RefusalKind::Plain},
      // Any sign of a lost login: never for good, or the trial would be skipped for ever.
      {"您还没有登录，请先登录会员账号", RefusalKind::Plain},
      {"该活动仅限会员参与，请登录会员账号查看", RefusalKind::Plain},
      {"会员专享，请先登陆", RefusalKind::Plain},
      // Users' reports, with the width and punctuation they came with.
      {"您的申请已成功提交，请勿重复申请…", RefusalKind::AppliedBefore},
      {"请勿重复申请!", RefusalKind::AppliedBefore},
      {"抱歉，此试用需为种草官才能申请。查看下方详情了解更多", RefusalKind::ForGood},
      {"该活动仅限３０天未登录用户参与", RefusalKind::ForGood},
      {"操作不要太快哦", RefusalKind::Plain},
      {"登录已失效，该活动已结束", RefusalKind::Plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ReadRefusalKind(Gbk(c.message)), c.kind);
  }
}

TEST(CheckAnswers, OnlyDataMarksRows) {
  const struct {
    const char* what;
    std::string answer;
    CheckVerdict verdict;
  } cases[] = {
      {"data", R"({"success":true,"code":"OK","data":[{"activityId":1}]})", CheckVerdict::Data},
      {"array", "[]", CheckVerdict::Data},
      {"nothing", "", CheckVerdict::NoAnswer},
      {"refusal", R"({"success":false,"message":"参数错误"})", CheckVerdict::Failed},
      {"busy", R"({"success":false,"message":"系统繁忙"})", CheckVerdict::Throttled},
      {"too fast", R"({"success":false,"message":"操作不要太快哦"})", CheckVerdict::Throttled},
      {"the shop's home page", kHomePage, CheckVerdict::Throttled},
      {"null", "null", CheckVerdict::NoAnswer},
      {"lost, 登陆", R"({"success":false,"message":"请先登陆"})", CheckVerdict::NotLoggedIn},
      {"page echoing ids", "<html>1,2,3</html>", CheckVerdict::Failed},
      {"not JSON", "1,2,3", CheckVerdict::Failed},
      {"lost, by message", R"({"success":false,"message":"未登录"})", CheckVerdict::NotLoggedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadCheckAnswer(c.answer).verdict, c.verdict);
  }
  EXPECT_EQ(GbkToUtf8(ReadCheckAnswer(R"({"success":false,"message":"未登录"})").message), "未登录");
}

TEST(WinWordsTest, AStateIsAWinOnlyWithAWinWordNoLoseWordAndNoNegation) {
  const WinWords defaults{WordList("", kDefaultWinWords), WordList("", kDefaultLoseWords)};
  const WinWords shopWording{WordList(" 已中奖 ，恭喜", ""), WordList("落选", "")};
  const struct {
    const char* state;
    const WinWords& words;
    bool won;
  } cases[] = {
      {"恭喜您获得试用资格，请于 7 日内领取", defaults, true},
      {"试用成功 待领取", defaults, true},
      {"您已中选", defaults, true},
      {"很遗憾，您未中选", defaults, false},
      {"未获得试用资格", defaults, false},
      {"申请成功，等待公布", defaults, false},
      {"申请失败", defaults, false},
      {"", defaults, false},  // an item without a state
      {"没有中选", defaults, false},
      {"已中奖", shopWording, true},
      {"已中奖", defaults, false},
      {"恭喜落选", shopWording, false},
      {"很遗憾，您未中选", WinWords{WordList("中选", ""), {}}, false},  // no lose words at all
      // False wins users met: a negation earlier in the clause, a result still to come.
      {"很遗憾，您未能中选", defaults, false},
      {"没能获得试用资格", defaults, false},
      {"您未被中选", defaults, false},
      {"无缘中选", defaults, false},
      {"申请成功，中选后将短信通知您", defaults, false},
      {"申请成功，等待中选结果", defaults, false},
      {"中选名单待公布", defaults, false},
      {"未能中选", WinWords{WordList("中选", ""), {}}, false},
      {"恭喜您，已中选！", defaults, true},  // full-width punctuation
      // Under review is no result yet; a review passed, or one of the order in its own clause, is.
      {"获得试用资格（审核中）", defaults, false},
      {"待审核 获得试用资格", defaults, false},
      {"审核通过，恭喜获得试用资格", defaults, true},
      {"恭喜中选，订单审核中", defaults, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(StateSaysWon(Gbk(c.state), c.words), c.won);
  }
  EXPECT_EQ(shopWording.win, (std::vector<std::string>{Gbk("已中奖"), Gbk("恭喜")}));
}

TEST(WinWordsTest, AStateTellsItsDeadlineToClaimAndWhetherItWasClaimed) {
  constexpr int64_t kDayMs = 86400000;
  constexpr int kZone = 8 * 3600;
  // 2026-12-18 02:00 UTC (10:00 in the shop's zone).
  constexpr int64_t kSeen = 20805LL * kDayMs + 2 * 3600 * 1000;
  // The first moment after a day of the shop's zone, UTC ms.
  const auto afterDay = [](int64_t daysSinceEpoch) { return (daysSinceEpoch + 1) * kDayMs - kZone * 1000LL; };
  const std::vector<std::string> claimedDefaults = WordList("", kDefaultClaimedWords);
  const struct {
    const char* state;
    std::optional<int64_t> claimBy;
    bool claimed;
  } cases[] = {
      {"恭喜您获得试用资格，请于 7 日内领取", kSeen + 7 * kDayMs, false},
      {"试用成功，请在3天内领取", kSeen + 3 * kDayMs, false},
      {"请在３天内领取", kSeen + 3 * kDayMs, false},  // full-width digits
      {"请于2026-12-25前领取", afterDay(20812), false},
      {"请于 2026年12月25日 前领取", afterDay(20812), false},
      {"请于12月25日前领取", afterDay(20812), false},
      {"请于1月3日前领取", afterDay(20821), false},  // the next year's January
      {"恭喜您获得试用资格", std::nullopt, false},
      {"试用份数 7 份，中选", std::nullopt, false},  // a number but no 领取
      {"恭喜您获得试用资格，已领取", std::nullopt, true},
      {"试用成功 已下单", std::nullopt, true},
      {"订单已完成", std::nullopt, true},
      {"请于 7 日内领取，未领取视为放弃", kSeen + 7 * kDayMs, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(ClaimDeadlineMs(Gbk(c.state), kSeen, kZone), c.claimBy);
    EXPECT_EQ(StateSaysClaimed(Gbk(c.state), claimedDefaults), c.claimed);
  }
  // The site file's claimed= replaces the defaults.
  const SiteSettings sites = ParseSiteSettings("[wins]\nclaimed=已兑换，已发货\n");
  const std::vector<std::string> siteWords = WordList(sites.claimedWords, kDefaultClaimedWords);
  EXPECT_TRUE(StateSaysClaimed(Gbk("试用成功，已发货"), siteWords));
  EXPECT_FALSE(StateSaysClaimed(Gbk("试用成功，已领取"), siteWords));
  EXPECT_TRUE(StateSaysClaimed(Gbk("试用成功，已领取"), WordList(ParseSiteSettings("[wins]\nclaimed=\n").claimedWords,
                                                                 kDefaultClaimedWords)));
}

TEST(ApplyAnswers, AnErrorPageKeepsTheShopsOwnWordsAsItsReason) {
  const std::string risk =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>安全验证</title><style>h3{color:red}</style></head>"
      "<body><script>var a = '<b>';</script><div class=\"risk-control\"><h3>您的账号存在安全风险，请求已被拦截</h3>"
      "</div></body></html>";
  const ApplyAnswerKind forbidden = ReadApplyAnswer(403, Gbk(risk));
  EXPECT_EQ(forbidden.verdict, ApplyVerdict::Throttled);
  EXPECT_EQ(GbkToUtf8(forbidden.reason), "HTTP 403：您的账号存在安全风险，请求已被拦截");
  // Only the title shows: the title; nothing shows: the status alone.
  EXPECT_EQ(GbkToUtf8(ReadApplyAnswer(500, Gbk("<html><head><title>服务器繁忙</title></head><body> </body></html>")).reason),
            "HTTP 500：服务器繁忙");
  EXPECT_EQ(ReadApplyAnswer(429, "").reason, "HTTP 429");
  EXPECT_EQ(ReadApplyAnswer(403, R"({"success":false})").reason, "HTTP 403");
  // A long page is cut at a whole character, about 80 of them.
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += "拦";
  const std::string cut = GbkToUtf8(ReadApplyAnswer(403, Gbk("<body><p>" + longText + "</p></body>")).reason);
  EXPECT_EQ(cut, "HTTP 403：" + longText.substr(0, 80 * 3) + "…");
  EXPECT_EQ(GbkToUtf8(ReadApplyAnswer(200, Gbk("<html><body>home</body></html>")).reason), "不是数据应答：home");
}

TEST(WinWordsTest, AListPageWithoutItemsMayAskForALogin) {
  EXPECT_TRUE(ListPageAsksForLogin(Gbk("<div>你好，请登录</div><div class=\"login-tip\">您还没有登录，请登录后查看</div>")));
  EXPECT_TRUE(ListPageAsksForLogin(Gbk(kLoginPage)));
  EXPECT_FALSE(ListPageAsksForLogin(Gbk("<div>你好，请登录</div><div class=\"list-empty\">暂无试用记录</div>")));
  EXPECT_TRUE(ListPageAsksForLogin(Gbk("<div>你好，请登陆</div><div>登陆已失效，请重新登陆</div>")));
  EXPECT_TRUE(ListPageAsksForLogin(Gbk("<div>您还没有登录</div>")));
  EXPECT_FALSE(ListPageAsksForLogin(Gbk("<div>你好，请登录</div><div>该活动仅限30天未登录用户参与</div>")));
}

TEST(AnswerWordsTest, TheSiteFilesWordsReplaceATableAndMissingKeysKeepTheBuiltInOnes) {
  const SiteSettings sites = ParseSiteSettings(
      "[answers]\nthrottle=排队中，人太多\ncap=本日+额度\nalready=\nnot_login=未登录新用户\nrefused_for_good=ＶＩＰ专享\n");
  const AnswerWords words = AnswerWordsOf(sites);
  // throttle= replaces the built-in words.
  EXPECT_EQ(ReadApplyAnswer(200, Gbk(Json("", "正在排队中").c_str()), false, words).verdict, ApplyVerdict::Throttled);
  EXPECT_EQ(ReadApplyAnswer(200, Gbk(Json("", "操作过于频繁").c_str()), false, words).verdict, ApplyVerdict::Refused);
  EXPECT_EQ(ReadApplyAnswer(200, Gbk(Json("", "操作过于频繁").c_str())).verdict, ApplyVerdict::Throttled);
  // "+" joins the parts of one word.
  EXPECT_TRUE(MessageSaysDailyCap(Gbk("本日申请额度已用完"), words));
  EXPECT_FALSE(MessageSaysDailyCap(Gbk("本日活动已结束"), words));
  EXPECT_FALSE(MessageSaysDailyCap(Gbk("今日申请次数已达上限"), words));
  // An empty key keeps the built-in words.
  EXPECT_EQ(ReadRefusalKind(Gbk("请勿重复申请"), words), RefusalKind::AppliedBefore);
  // not_login= holds phrases whose login word means no lost session; they replace the built-in ones.
  EXPECT_FALSE(MessageSaysNotLoggedIn(Gbk("仅限未登录新用户"), words));
  EXPECT_TRUE(MessageSaysNotLoggedIn(Gbk("该活动仅限30天未登录用户参与"), words));
  // Words are matched in the normalised form: full-width and ASCII alike.
  EXPECT_EQ(ReadRefusalKind(Gbk("该试用vip专享"), words), RefusalKind::ForGood);
  EXPECT_EQ(ReadRefusalKind(Gbk("该试用仅限会员申请"), words), RefusalKind::Plain);
  // The check reads with the same words.
  EXPECT_EQ(ReadCheckAnswer(R"({"success":false,"message":"人太多了"})", false, words).verdict, CheckVerdict::Throttled);
}

TEST(AnswerWordsTest, AnUnknownAnswerIsLoggedOncePerReading) {
  EXPECT_FALSE(ReadApplyAnswer(200, Gbk(Json("", "奇怪的新回答").c_str())).known);
  EXPECT_TRUE(ReadApplyAnswer(200, Gbk(Json("", "该活动已结束").c_str())).known);
  EXPECT_TRUE(ReadApplyAnswer(200, R"({"success":true})").known);
  EXPECT_FALSE(ReadCheckAnswer(R"({"success":false,"message":"奇怪的新回答"})").known);

  testsupport::MemoryDesk desk;
  AnswerReading pass{SiteSettings{}};
  const std::string longAnswer = Gbk(std::string(70, 'x').append("很长").c_str());
  pass.NoteUnknown(desk, Gbk("奇怪的新回答"));
  pass.NoteUnknown(desk, Gbk("奇怪的新回答"));
  pass.NoteUnknown(desk, longAnswer);
  EXPECT_EQ(GbkToUtf8(desk.Log()), "未识别的回答：奇怪的新回答\r\n未识别的回答：" + std::string(60, 'x') + "…\r\n");
  AnswerReading nextPass{SiteSettings{}};
  nextPass.NoteUnknown(desk, Gbk("奇怪的新回答"));
  EXPECT_NE(GbkToUtf8(desk.Log()).rfind("未识别的回答：奇怪的新回答\r\n"), 0u);
}

}  // namespace
}  // namespace bexol
