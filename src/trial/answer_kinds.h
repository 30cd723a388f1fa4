#pragma once
// What the shop's answers mean: data or not, success, a refusal, the shop pushing back, the
// day's cap, a lost session, a trial this user can never have. The shop's wording is not
// ours, so each kind of answer is one table of words, built in here and replaceable from the
// site file's [answers] section, and every reader (check, apply, status, my trials, wins) asks here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

struct SiteSettings;

// ---- The words ------------------------------------------------------------------------

// One word of a table (GBK, normalised as the answers are): one or more parts that must all
// stand in the message ("今日+上限" in the site file), and, for a few built-in words, what
// may not follow a part for it to count ("已申请人数" is not "已申请").
struct AnswerWord {
  std::vector<std::string> parts;
  std::vector<std::string> notBefore;
};

// The tables the readers match, from the site file's [answers] section over the built-in
// ones: a key that holds at least one word replaces its whole table.
struct AnswerWords {
  std::vector<AnswerWord> login;     // login=: a lost session stated anywhere in a message
  std::vector<AnswerWord> notLogin;  // not_login=: phrases whose login word is no lost session (天未登录)
  std::vector<AnswerWord> cap;       // cap=: the day's cap of this account
  std::vector<AnswerWord> throttle;  // throttle=: the shop wants fewer requests
  std::vector<AnswerWord> forGood;   // refused_for_good=: a trial this user can never have
  std::vector<AnswerWord> already;   // already=: this user applied for this trial before
};

// The built-in words as the site file would write them (UTF-8, comma-separated, "+" joins
// the parts of one word).
inline constexpr const char* kDefaultLoginWords =
    "未登录,没有登录,没登录,登录已失效,登录已过期,登录失效,登录过期,登录超时,登录状态已失效,登录状态失效,"
    "登录信息已失效,登录信息失效,会话已过期,会话过期,会话已失效,会话失效";
inline constexpr const char* kDefaultNotLoginWords =
    "天未登录,天内未登录,日未登录,日内未登录,周未登录,周内未登录,月未登录,月内未登录,年未登录,年内未登录,长期未登录,"
    "未登录用户,未登录过,未登录也";
inline constexpr const char* kDefaultCapWords =
    "今日+上限,今日+次数,当日+上限,当日+次数,每日+上限,每日+次数,今天+上限,今天+次数";
inline constexpr const char* kDefaultThrottleWords = "频繁,太快,稍后,繁忙,休息一下";
inline constexpr const char* kDefaultForGoodWords =
    "种草官,会员,已结束,不符合,不满足,仅限,已下架,已截止,没有申请资格,无申请资格";
inline constexpr const char* kDefaultAlreadyWords = "请勿重复申请,不能重复申请,重复申请,已经申请,已提交过申请,已申请";

// The built-in tables (built once).
const AnswerWords& DefaultAnswerWords();
// The site's tables: [answers] over the built-in ones.
AnswerWords AnswerWordsOf(const SiteSettings& sites);

// A message as the tables are matched against it (GBK): full-width letters, digits and
// punctuation as their ASCII forms (，！～ to ,!~), 。 as '.', ASCII letters upper case,
// 登陆 as 登录, and no trailing white space, dots or ellipsis.
std::string NormalisedAnswer(std::string_view gbkText);

// ---- A lost session -------------------------------------------------------------------

// The JSON code the shop gives a request that carries no valid session.
inline constexpr std::string_view kNotLoginCode = "NOT_LOGIN";

// True when a message (GBK, as read from the JSON answer) says the session is gone: a login
// word (未登录, 登录已失效, ...) anywhere outside a not_login phrase, or a demand (请先登录,
// 请登录, 请重新登录, 重新登录) that opens the message or follows a bare "申请失败". A demand
// that is advice beside another reason ("仅限会员，请登录会员账号") does not count, and neither
// does 登录 alone, as in a product's name.
bool MessageSaysNotLoggedIn(std::string_view gbkMessage, const AnswerWords& words = DefaultAnswerWords());
// True when a message shows any sign of a lost session, a demand to log in anywhere
// included: such an answer never marks a trial as refused for good.
bool MessageShowsLoginSign(std::string_view gbkMessage, const AnswerWords& words = DefaultAnswerWords());
// True when a page holds the login form (its account field, named loginname).
bool HoldsLoginForm(std::string_view page);
// True when `url` (where an exchange ended) is on the login site: host[:port] as in the
// site file, https.
bool IsOnLoginSite(std::string_view url, std::string_view loginSite);
// Any of the signals, for readers of pages and JSON alike (GBK text): the exchange ended on
// the login site, the login form, the code NOT_LOGIN, or the message's words.
bool AnswerSaysNotLoggedIn(std::string_view gbkAnswer, bool onLoginSite,
                           const AnswerWords& words = DefaultAnswerWords());

// ---- The shop's home page -------------------------------------------------------------

// True for a web page (GBK) whose <title> is the shop's home page's or its security check's
// (JD.COM, 正品低价, 安全验证): what a busy shop sends where data or a list belongs.
bool IsShopHomePage(std::string_view gbkPage);

// ---- An application's answer ----------------------------------------------------------

enum class ApplyVerdict { Success, Refused, Throttled, DailyCap, NotLoggedIn };

// What a refusal says of this user and this trial, for the history: nothing lasting, the
// user applied before (请勿重复申请, 已申请, ...), or the user can never have it (only for
// members or 种草官, ended, not eligible). Throttling, the cap and any sign of a lost
// session are never more than Plain.
enum class RefusalKind { Plain, AppliedBefore, ForGood };

struct ApplyAnswerKind {
  ApplyVerdict verdict = ApplyVerdict::Refused;
  std::string reason;  // GBK: the answer's message, "HTTP 403", ...; "" when there is none
  RefusalKind refusal = RefusalKind::Plain;  // of a Refused answer
  bool known = true;  // false when no word, code or status decided it: wording to report
};

// An application's answer: its HTTP status (0 when none arrived), its body as system text,
// and whether the exchange ended on the login site (a redirect there). An answer that says
// the user applied before is Refused (AppliedBefore) even when its success is true; an
// empty answer or `null` is no answer (Throttled), never a success.
ApplyAnswerKind ReadApplyAnswer(int status, std::string_view gbkBody, bool onLoginSite = false,
                                const AnswerWords& words = DefaultAnswerWords());

// True when a refusal's message (GBK) is the day's cap of this account (with the built-in
// words: a word of the day, 今日 当日 每日 今天, with 上限 or 次数). One trial's quota
// ("该活动申请人数已达上限") or a full follow list is a refusal of that trial only.
bool MessageSaysDailyCap(std::string_view gbkMessage, const AnswerWords& words = DefaultAnswerWords());
// True for the code the shop gives the day's cap.
bool IsDailyCapCode(std::string_view code);
// True when a message (GBK) says the shop wants fewer requests (频繁, 太快, 稍后, ...).
bool MessageSaysThrottled(std::string_view gbkMessage, const AnswerWords& words = DefaultAnswerWords());

RefusalKind ReadRefusalKind(std::string_view gbkMessage, const AnswerWords& words = DefaultAnswerWords());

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
// word stands in it and no lose word does, nothing in it regrets (遗憾, 抱歉), no negation
// (未 没 不 无: 未能, 没能, 未被, 无缘, ...) stands before the win word in its clause, and no
// word of a result still to come follows it there (后, 结果, 名单, 公布) or precedes it
// (等待). A false win is worse than a missed one.
bool StateSaysWon(std::string_view gbkState, const WinWords& words);
// The words of a won trial the user has claimed (UTF-8, as the site file's [wins] claimed=).
inline constexpr const char* kDefaultClaimedWords = "已领取,已下单,已完成";
// Whether a won trial's state (GBK) says it was claimed: a claimed word stands in it.
bool StateSaysClaimed(std::string_view gbkState, const std::vector<std::string>& claimedWords);
// When a won trial must be claimed by, as its state (GBK) says beside 领取: "请于 7 日内领取",
// "请在3天内领取" count from `firstSeenMs`; a date ("2026-12-25前领取", "12月25日前领取", the year
// of the first sight when none is written) ends with its day in the shop's zone
// (`zoneOffsetSeconds` east of UTC). UTC ms of the first moment past the deadline; none when
// the state names no deadline.
std::optional<int64_t> ClaimDeadlineMs(std::string_view gbkState, int64_t firstSeenMs, int zoneOffsetSeconds);

// True when a page without list items (GBK) asks for a login instead of being an empty list:
// the login form, a login word (您还没有登录, 登录已失效) outside a not_login phrase, or a hint
// such as 请登录后查看 / 请先登录 (the greeting 你好，请登录 of every page's top bar is not one).
bool ListPageAsksForLogin(std::string_view gbkPage, const AnswerWords& words = DefaultAnswerWords());

// ---- A check answer -------------------------------------------------------------------

enum class CheckVerdict { Data, NoAnswer, Failed, NotLoggedIn, Throttled };

struct CheckAnswerKind {
  CheckVerdict verdict = CheckVerdict::NoAnswer;
  std::string message;  // GBK, for the verdicts but Data: the answer's message or 不是数据应答
  bool known = true;    // false when no word or form decided it: wording to report
};

// A check answer as it came (UTF-8 bytes): only a JSON array or an object whose success
// is true is data whose ids may mark rows; empty or `null` is no answer; the shop's home
// page or a message of throttling is the shop pushing back. `onLoginSite`: the exchange
// ended on the login site.
CheckAnswerKind ReadCheckAnswer(std::string_view answer, bool onLoginSite = false,
                                const AnswerWords& words = DefaultAnswerWords());

// The words a person sees on a web page (GBK): the text of its body outside scripts and
// styles (its <title> when the body shows none), tags stripped, white space folded, at most
// `maxCharacters` characters ("…" marks a cut). "" when the page shows nothing.
std::string PageWordsOf(std::string_view gbkPage, size_t maxCharacters = 80);

// True when the first character that is not white space is '<': a web page, not data.
bool IsWebPage(std::string_view answer);

}  // namespace bexol
