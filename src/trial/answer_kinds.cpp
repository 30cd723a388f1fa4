#include "trial/answer_kinds.h"

#include <algorithm>
#include <array>
#include <vector>

#include "parse/json_object.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/encoding.h"
#include "web/url_text.h"

namespace bexol {
namespace {

// A word of a table, and what may not follow it for it to count ("已申请人数" is not "已申请").
struct Word {
  const char* text;
  std::array<const char*, 4> notBefore{};
};

// ---- The tables (UTF-8 here, GBK once at first use) ----

// A lost session stated anywhere in a message.
constexpr Word kNotLoggedInStatements[] = {
    {"未登录", {"过"}}, {"登录已失效"}, {"登录已过期"}, {"登录失效"}, {"登录过期"}, {"登录超时"}, {"登录状态已失效"},
};
// A demand to log in: counts only where it opens the message (see DemandOpensMessage).
constexpr const char* kNotLoggedInDemands[] = {"请先登录", "请重新登录", "重新登录", "请登录"};
// "请登录京东APP参与" sends the user to the app; it does not say the session is gone.
constexpr const char* kAppWords[] = {"APP", "App", "app", "客户端"};
// Clauses that say nothing but "no": a demand after them still opens the message.
constexpr const char* kBareFailures[] = {"申请失败", "操作失败", "失败", "抱歉", "对不起", "提示", "温馨提示"};

// The day's cap: a word of the day together with a word of the count.
constexpr const char* kCapDayWords[] = {"今日", "当日", "每日", "今天"};
constexpr const char* kCapCountWords[] = {"上限", "次数"};
// The code the shop gives the day's cap.
constexpr std::string_view kDailyCapCodes[] = {"LIMIT"};

// The shop pushing back.
constexpr const char* kThrottleWords[] = {"频繁", "太快", "稍后"};

// This user applied for this trial before.
constexpr Word kAppliedBeforeWords[] = {
    {"请勿重复申请"}, {"不能重复申请"}, {"重复申请"}, {"已经申请"}, {"已提交过申请"}, {"已提交申请"},
    {"已申请", {"人数", "数", "名额", "份"}},
};
// This user can never have this trial: who may apply, or the trial is over.
constexpr Word kForGoodWords[] = {
    {"种草官"}, {"会员"},  {"已结束"}, {"不符合"},       {"不满足"},
    {"仅限"},   {"已下架"}, {"已截止"}, {"没有申请资格"}, {"无申请资格"},
};

// What turns a win word before it into its opposite ("未中选", "没有获得试用资格").
constexpr const char* kNegations[] = {"未", "没", "没有", "不", "无"};

// A page that stands where a list should be and asks for a login.
constexpr const char* kLoginHints[] = {"未登录", "没有登录", "请登录后", "请先登录", "登录后查看", "重新登录"};

// Clause ends: ASCII and full-width punctuation.
constexpr const char* kClauseEnds[] = {",", ".", "!", "?", ";", ":", "，", "。", "！", "？", "；", "：", "、"};

struct GbkWord {
  std::string text;
  std::vector<std::string> notBefore;
};

template <size_t N>
std::vector<GbkWord> ToGbk(const Word (&words)[N]) {
  std::vector<GbkWord> out;
  for (const Word& w : words) {
    GbkWord g{Gbk(w.text), {}};
    for (const char* after : w.notBefore) {
      if (after != nullptr) g.notBefore.push_back(Gbk(after));
    }
    out.push_back(std::move(g));
  }
  return out;
}

template <size_t N>
std::vector<std::string> ToGbk(const char* const (&words)[N]) {
  std::vector<std::string> out;
  for (const char* w : words) out.push_back(Gbk(w));
  return out;
}

struct Tables {
  std::vector<GbkWord> statements = ToGbk(kNotLoggedInStatements);
  std::vector<std::string> demands = ToGbk(kNotLoggedInDemands);
  std::vector<std::string> appWords = ToGbk(kAppWords);
  std::vector<std::string> bareFailures = ToGbk(kBareFailures);
  std::vector<std::string> capDay = ToGbk(kCapDayWords);
  std::vector<std::string> capCount = ToGbk(kCapCountWords);
  std::vector<std::string> throttle = ToGbk(kThrottleWords);
  std::vector<GbkWord> appliedBefore = ToGbk(kAppliedBeforeWords);
  std::vector<GbkWord> forGood = ToGbk(kForGoodWords);
  std::vector<std::string> clauseEnds = ToGbk(kClauseEnds);
  std::vector<std::string> negations = ToGbk(kNegations);
  std::vector<std::string> loginHints = ToGbk(kLoginHints);
};

const Tables& Words() {
  static const Tables tables;
  return tables;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The word stands at `at` and is not followed by one of its exceptions.
bool CountsAt(std::string_view text, size_t at, const GbkWord& word) {
  const std::string_view after = text.substr(at + word.text.size());
  return std::none_of(word.notBefore.begin(), word.notBefore.end(),
                      [after](const std::string& n) { return StartsWith(after, n); });
}

bool HoldsWord(std::string_view text, const GbkWord& word) {
  for (size_t at = FindText(text, word.text); at != kNotFound; at = FindText(text, word.text, at + 1)) {
    if (CountsAt(text, at, word)) return true;
  }
  return false;
}

bool HoldsAny(std::string_view text, const std::vector<GbkWord>& words) {
  return std::any_of(words.begin(), words.end(), [text](const GbkWord& w) { return HoldsWord(text, w); });
}

bool HoldsAny(std::string_view text, const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(), [text](const std::string& w) { return FindText(text, w) != kNotFound; });
}

// The message cut at its punctuation, each clause without surrounding white space.
std::vector<std::string> Clauses(std::string_view text) {
  const std::vector<std::string>& ends = Words().clauseEnds;
  std::vector<std::string> clauses;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t width = IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    const std::string_view character = text.substr(i, width);
    if (std::find(ends.begin(), ends.end(), character) != ends.end()) {
      clauses.push_back(Trim(text.substr(start, i - start)));
      start = i + width;
    }
    i += width;
  }
  clauses.push_back(Trim(text.substr(start)));
  return clauses;
}

// A demand to log in counts when it opens a clause and every clause before it is a bare "no".
bool DemandOpensMessage(std::string_view message) {
  const Tables& words = Words();
  for (const std::string& clause : Clauses(message)) {
    if (clause.empty()) continue;
    for (const std::string& demand : words.demands) {
      if (StartsWith(clause, demand) && !HoldsAny(clause, words.appWords)) return true;
    }
    if (std::find(words.bareFailures.begin(), words.bareFailures.end(), clause) == words.bareFailures.end()) {
      return false;
    }
  }
  return false;
}

bool IsThrottleStatus(int status) { return status == 403 || status == 429 || (status >= 500 && status <= 599); }

}  // namespace

bool MessageSaysNotLoggedIn(std::string_view gbkMessage) {
  return HoldsAny(gbkMessage, Words().statements) || DemandOpensMessage(gbkMessage);
}

bool HoldsLoginForm(std::string_view page) {
  return FindText(page, "name=\"loginname\"") != kNotFound || FindText(page, "name='loginname'") != kNotFound ||
         FindText(page, "name=loginname") != kNotFound;
}

bool IsOnLoginSite(std::string_view url, std::string_view loginSite) {
  if (url.empty() || loginSite.empty()) return false;
  const std::string login = "https://" + std::string(loginSite);
  return HostOfUrl(url) == HostOfUrl(login) && PortOfUrl(url) == PortOfUrl(login);
}

bool AnswerSaysNotLoggedIn(std::string_view gbkAnswer, bool onLoginSite) {
  if (onLoginSite || HoldsLoginForm(gbkAnswer)) return true;
  if (IsWebPage(gbkAnswer)) return false;  // a page's words may be anything, a product's name above all
  JsonObject json;
  if (!json.Parse(gbkAnswer) || json.TypeOf() != JsonType::Object) return false;
  return json.ReadText("code") == kNotLoginCode || MessageSaysNotLoggedIn(json.ReadText("message"));
}

bool MessageSaysDailyCap(std::string_view gbkMessage) {
  return HoldsAny(gbkMessage, Words().capDay) && HoldsAny(gbkMessage, Words().capCount);
}

bool IsDailyCapCode(std::string_view code) {
  return std::find(std::begin(kDailyCapCodes), std::end(kDailyCapCodes), code) != std::end(kDailyCapCodes);
}

bool MessageSaysThrottled(std::string_view gbkMessage) { return HoldsAny(gbkMessage, Words().throttle); }

RefusalKind ReadRefusalKind(std::string_view gbkMessage) {
  // Answers that say nothing of this trial come first: they must never mark it.
  if (MessageSaysNotLoggedIn(gbkMessage) || MessageSaysThrottled(gbkMessage) || MessageSaysDailyCap(gbkMessage)) {
    return RefusalKind::Plain;
  }
  if (HoldsAny(gbkMessage, Words().appliedBefore)) return RefusalKind::AppliedBefore;
  if (HoldsAny(gbkMessage, Words().forGood)) return RefusalKind::ForGood;
  return RefusalKind::Plain;
}

std::vector<std::string> WordList(std::string_view utf8Text, std::string_view fallback) {
  std::vector<std::string> words;
  // GBK first: the text operations step over GBK characters, not UTF-8 ones.
  const std::string text = ReplaceAll(Utf8ToGbk(utf8Text), Gbk("，"), ",");
  for (const std::string& piece : Split(text, ",")) {
    std::string word = Trim(piece);
    if (!word.empty()) words.push_back(std::move(word));
  }
  if (words.empty() && !fallback.empty()) return WordList(fallback, {});
  return words;
}

bool StateSaysWon(std::string_view gbkState, const WinWords& words) {
  if (HoldsAny(gbkState, words.lose)) return false;
  const std::vector<std::string>& negations = Words().negations;
  for (const std::string& word : words.win) {
    if (word.empty()) continue;
    for (size_t at = FindText(gbkState, word); at != kNotFound; at = FindText(gbkState, word, at + 1)) {
      const std::string_view before = gbkState.substr(0, at);
      // The text before a match ends at a character boundary and a negation's last byte is a
      // trail byte, so equal end bytes are the whole negation.
      const bool negated = std::any_of(negations.begin(), negations.end(), [before](const std::string& n) {
        return before.size() >= n.size() && before.substr(before.size() - n.size()) == n;
      });
      if (!negated) return true;
    }
  }
  return false;
}

bool ListPageAsksForLogin(std::string_view gbkPage) {
  return HoldsLoginForm(gbkPage) || HoldsAny(gbkPage, Words().loginHints);
}

bool IsWebPage(std::string_view answer) {
  const size_t first = answer.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && answer[first] == '<';
}

ApplyAnswerKind ReadApplyAnswer(int status, std::string_view gbkBody, bool onLoginSite) {
  const std::string notData = Gbk("不是数据应答");
  if (onLoginSite || HoldsLoginForm(gbkBody)) return {ApplyVerdict::NotLoggedIn, Gbk("转到登录页")};
  if (IsThrottleStatus(status)) return {ApplyVerdict::Throttled, "HTTP " + std::to_string(status)};
  if (gbkBody.find_first_not_of(" \t\r\n") == std::string_view::npos) return {ApplyVerdict::Throttled, Gbk("无应答")};
  if (IsWebPage(gbkBody)) return {ApplyVerdict::Throttled, notData};
  JsonObject json;
  if (!json.Parse(gbkBody) || json.TypeOf() != JsonType::Object) return {ApplyVerdict::Refused, ""};
  // The message is read as JSON, so escaped characters count as the characters they stand for.
  const std::string message = json.ReadText("message");
  if (json.ReadJson("success") == "true") return {ApplyVerdict::Success, message};
  if (json.ReadText("code") == kNotLoginCode || MessageSaysNotLoggedIn(message)) {
    return {ApplyVerdict::NotLoggedIn, message};
  }
  // "今日请求次数过多，请稍后再试" asks for patience, not for tomorrow.
  if (MessageSaysThrottled(message)) return {ApplyVerdict::Throttled, message};
  if (IsDailyCapCode(json.ReadText("code")) || MessageSaysDailyCap(message)) return {ApplyVerdict::DailyCap, message};
  return {ApplyVerdict::Refused, message};
}

CheckAnswerKind ReadCheckAnswer(std::string_view answer, bool onLoginSite) {
  if (answer.empty() && !onLoginSite) return {CheckVerdict::NoAnswer, Gbk("无应答")};
  const std::string gbk = Utf8BytesToGbk(answer);
  if (onLoginSite || HoldsLoginForm(gbk)) return {CheckVerdict::NotLoggedIn, Gbk("转到登录页")};
  const std::string notData = Gbk("不是数据应答");
  if (IsWebPage(answer)) return {CheckVerdict::Failed, notData};
  JsonObject json;
  if (!json.Parse(gbk)) return {CheckVerdict::Failed, notData};
  if (json.TypeOf() == JsonType::Array) return {CheckVerdict::Data, ""};
  if (json.TypeOf() != JsonType::Object) return {CheckVerdict::Failed, notData};
  if (json.ReadJson("success") == "true") return {CheckVerdict::Data, ""};
  std::string message = json.ReadText("message");
  const bool notLoggedIn = json.ReadText("code") == kNotLoginCode || MessageSaysNotLoggedIn(message);
  if (message.empty()) message = notData;
  return {notLoggedIn ? CheckVerdict::NotLoggedIn : CheckVerdict::Failed, message};
}

}  // namespace bexol
