#pragma once
// What the shop's answers mean: data or not, success, a refusal, the shop pushing back, the
// day's cap, a lost session, a trial this user can never have. The shop's wording is not
// ours, so each kind of answer is one table of words in answer_kinds.cpp, and every reader
// (check, apply, status, my trials, later the history) asks here.
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

// ---- A lost session -------------------------------------------------------------------

// The JSON code the shop gives a request that carries no valid session.
inline constexpr std::string_view kNotLoginCode = "NOT_LOGIN";

// True when a message (GBK, as read from the JSON answer) says the session is gone: a
// statement (未登录, 登录已失效, 登录已过期, ...) anywhere, or a demand (请先登录, 请登录,
// 请重新登录, 重新登录) that opens the message or follows a bare "申请失败". A demand that
// is advice beside another reason ("仅限会员，请登录会员账号") does not count, and neither
// does 登录 alone, as in a product's name.
bool MessageSaysNotLoggedIn(std::string_view gbkMessage);
// True when a page holds the login form (its account field, named loginname).
bool HoldsLoginForm(std::string_view page);
// True when `url` (where an exchange ended) is on the login site: host[:port] as in the
// site file, https.
bool IsOnLoginSite(std::string_view url, std::string_view loginSite);
// Any of the signals, for readers of pages and JSON alike (GBK text): the exchange ended on
// the login site, the login form, the code NOT_LOGIN, or the message's words.
bool AnswerSaysNotLoggedIn(std::string_view gbkAnswer, bool onLoginSite);

// ---- An application's answer ----------------------------------------------------------

enum class ApplyVerdict { Success, Refused, Throttled, DailyCap, NotLoggedIn };

struct ApplyAnswerKind {
  ApplyVerdict verdict = ApplyVerdict::Refused;
  std::string reason;  // GBK: the answer's message, "HTTP 403", ...; "" when there is none
};

// An application's answer: its HTTP status (0 when none arrived), its body as system text,
// and whether the exchange ended on the login site (a redirect there).
ApplyAnswerKind ReadApplyAnswer(int status, std::string_view gbkBody, bool onLoginSite = false);

// True when a refusal's message (GBK) is the day's cap of this account: a word of the day
// (今日, 当日, 每日, 今天) with 上限 or 次数. One trial's quota ("该活动申请人数已达上限")
// or a full follow list is a refusal of that trial only.
bool MessageSaysDailyCap(std::string_view gbkMessage);
// True for the code the shop gives the day's cap.
bool IsDailyCapCode(std::string_view code);
// True when a message (GBK) says the shop wants fewer requests (频繁, 太快, 稍后).
bool MessageSaysThrottled(std::string_view gbkMessage);

// What a refusal says of this user and this trial, for the history: nothing lasting, the
// user applied before (请勿重复申请, 已申请, ...), or the user can never have it (only for
// members or 种草官, ended, not eligible). Throttling, the cap and a lost session are
// never more than Plain.
enum class RefusalKind { Plain, AppliedBefore, ForGood };
RefusalKind ReadRefusalKind(std::string_view gbkMessage);

// ---- A won trial ----------------------------------------------------------------------

// The words of a won trial and of a lost one (GBK). They come from the site file, so a user
// can follow the shop's wording; these are the defaults.
inline constexpr const char* kDefaultWinWords = "试用成功,中选,获得试用资格,待领取";
inline constexpr const char* kDefaultLoseWords = "未中选,未获得,失败";

struct WinWords {
  std::vector<std::string> win;
  std::vector<std::string> lose;
};

// A list as written in the site file (UTF-8, pieces split at ',' or '，', trimmed, empty ones
// dropped) into GBK words; `fallback` (UTF-8) when the text holds no word.
std::vector<std::string> WordList(std::string_view utf8Text, std::string_view fallback);

// Whether a trial's state (its item's text outside the name, GBK) says it was won: a win
// word stands in it and no lose word does. A win word right after a negation (未, 没, 没有,
// 不, 无) never counts, so "未中选" is no win even when the lose words leave it out.
bool StateSaysWon(std::string_view gbkState, const WinWords& words);
// True when a page without list items (GBK) asks for a login instead of being an empty list:
// the login form, or a hint such as 您还没有登录 / 请登录后查看 (the greeting 你好，请登录 of
// every page's top bar is not one).
bool ListPageAsksForLogin(std::string_view gbkPage);

// ---- A check answer -------------------------------------------------------------------

enum class CheckVerdict { Data, NoAnswer, Failed, NotLoggedIn };

struct CheckAnswerKind {
  CheckVerdict verdict = CheckVerdict::NoAnswer;
  std::string message;  // GBK, for Failed and NotLoggedIn: the answer's message or 不是数据应答
};

// A check answer as it came (UTF-8 bytes): only a JSON array or an object whose success
// is true is data whose ids may mark rows. `onLoginSite`: the exchange ended on the login site.
CheckAnswerKind ReadCheckAnswer(std::string_view answer, bool onLoginSite = false);

// True when the first character that is not white space is '<': a web page, not data.
bool IsWebPage(std::string_view answer);

}  // namespace bexol
