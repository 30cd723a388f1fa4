#include "trial/answer_kinds.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "parse/json_object.h"
#include "settings/site_settings.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/encoding.h"
#include "web/url_text.h"

namespace bexol {
namespace {

// ---- The built-in words the site file cannot change (UTF-8 here, GBK once at first use) ----

// Exceptions of the built-in words: "已申请人数" counts people, "已申请成功" is a success.
struct Exception {
  const char* word;
  std::vector<const char*> notBefore;
};
const Exception kAlreadyExceptions[] = {
    {"已申请", {"人数", "数", "名额", "份", "成功"}},
    {"已经申请", {"成功"}},
};

// A demand to log in: counts only where it opens the message (see DemandOpensMessage).
constexpr const char* kDemands[] = {"请先登录", "请重新登录", "重新登录", "请登录"};
// "请登录京东APP参与" sends the user to the app; it does not say the session is gone.
constexpr const char* kAppWords[] = {"APP", "客户端"};
// Clauses that say nothing but "no": a demand after them still opens the message.
constexpr const char* kBareFailures[] = {"申请失败", "操作失败", "失败", "抱歉", "对不起", "提示", "温馨提示"};
// The code the shop gives the day's cap.
constexpr std::string_view kDailyCapCodes[] = {"LIMIT"};
// A page without items that asks for a login.
constexpr const char* kLoginHints[] = {"请登录后", "请先登录", "登录后查看", "重新登录"};
// The titles of the pages a busy shop sends where data belongs: its home page, its check.
constexpr const char* kBusyPageTitles[] = {"JD.COM", "正品低价", "安全验证"};

// What turns a win word after it in its clause into its opposite ("未能中选", "无缘获得试用资格").
constexpr const char* kNegations[] = {"未", "没", "不", "无"};
// A state that regrets is never a win, whatever else it says.
constexpr const char* kRegrets[] = {"遗憾", "抱歉"};
// A result still to come: after the win word ("中选后将短信通知", "中选名单待公布", "获得试用资格（审核中）")
// or before it ("待审核 获得试用资格").
constexpr const char* kPendingAfter[] = {"后", "结果", "名单", "公布", "等待", "审核中", "待审核"};
constexpr const char* kPendingBefore[] = {"等待", "审核中", "待审核"};

// Clause ends, after normalisation: ASCII punctuation, and 、.
constexpr const char* kClauseEnds[] = {",", ".", "!", "?", ";", ":", "~", "、"};

template <size_t N>
std::vector<std::string> ToGbk(const char* const (&words)[N]) {
  std::vector<std::string> out;
  for (const char* w : words) out.push_back(NormalisedAnswer(Gbk(w)));
  return out;
}

// A list of the site file's form (UTF-8, ',' between words, '+' between a word's parts).
std::vector<AnswerWord> AnswerWordList(std::string_view utf8Text) {
  std::vector<AnswerWord> out;
  for (const std::string& piece : WordList(utf8Text, {})) {
    AnswerWord word;
    for (const std::string& part : Split(piece, "+")) {
      std::string normal = NormalisedAnswer(Trim(part));
      if (!normal.empty()) word.parts.push_back(std::move(normal));
    }
    if (!word.parts.empty()) out.push_back(std::move(word));
  }
  return out;
}

// The built-in table, with the exceptions of its words.
std::vector<AnswerWord> BuiltIn(const char* utf8Defaults) {
  std::vector<AnswerWord> words = AnswerWordList(utf8Defaults);
  for (AnswerWord& word : words) {
    for (const Exception& e : kAlreadyExceptions) {
      if (word.parts.size() != 1 || word.parts[0] != NormalisedAnswer(Gbk(e.word))) continue;
      for (const char* after : e.notBefore) word.notBefore.push_back(NormalisedAnswer(Gbk(after)));
    }
  }
  return words;
}

struct Fixed {
  std::vector<std::string> demands = ToGbk(kDemands);
  std::vector<std::string> appWords = ToGbk(kAppWords);
  std::vector<std::string> bareFailures = ToGbk(kBareFailures);
  std::vector<std::string> loginHints = ToGbk(kLoginHints);
  std::vector<std::string> busyTitles = ToGbk(kBusyPageTitles);
  std::vector<std::string> negations = ToGbk(kNegations);
  std::vector<std::string> regrets = ToGbk(kRegrets);
  std::vector<std::string> pendingAfter = ToGbk(kPendingAfter);
  std::vector<std::string> pendingBefore = ToGbk(kPendingBefore);
  std::vector<std::string> clauseEnds = ToGbk(kClauseEnds);
};

const Fixed& Words() {
  static const Fixed fixed;
  return fixed;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool HoldsAny(std::string_view text, const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(), [text](const std::string& w) { return FindText(text, w) != kNotFound; });
}

// True when the stretch [at, at + size) of `text` lies inside an occurrence of a cover phrase.
bool Covered(std::string_view text, size_t at, size_t size, const std::vector<AnswerWord>& covers) {
  for (const AnswerWord& cover : covers) {
    for (const std::string& phrase : cover.parts) {
      for (size_t p = FindText(text, phrase); p != kNotFound && p <= at; p = FindText(text, phrase, p + 1)) {
        if (p + phrase.size() >= at + size) return true;
      }
    }
  }
  return false;
}

// A part stands in the text where it is followed by none of its exceptions and lies in no cover phrase.
bool PartStands(std::string_view text, const std::string& part, const AnswerWord& word,
                const std::vector<AnswerWord>& covers) {
  for (size_t at = FindText(text, part); at != kNotFound; at = FindText(text, part, at + 1)) {
    const std::string_view after = text.substr(at + part.size());
    const bool excepted = std::any_of(word.notBefore.begin(), word.notBefore.end(),
                                      [after](const std::string& n) { return StartsWith(after, n); });
    if (!excepted && !Covered(text, at, part.size(), covers)) return true;
  }
  return false;
}

// `normal` is a normalised text: true when every part of some word stands in it.
bool Matches(std::string_view normal, const std::vector<AnswerWord>& words, const std::vector<AnswerWord>& covers = {}) {
  return std::any_of(words.begin(), words.end(), [&](const AnswerWord& word) {
    return std::all_of(word.parts.begin(), word.parts.end(),
                       [&](const std::string& part) { return PartStands(normal, part, word, covers); });
  });
}

// The normalised text cut at its punctuation, each clause without surrounding white space.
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

bool IsDemand(std::string_view clause, size_t at) {
  const Fixed& fixed = Words();
  return std::any_of(fixed.demands.begin(), fixed.demands.end(),
                     [&](const std::string& d) { return StartsWith(clause.substr(at), d); });
}

// A demand to log in counts when it opens a clause and every clause before it is a bare "no".
bool DemandOpensMessage(std::string_view normal) {
  const Fixed& fixed = Words();
  for (const std::string& clause : Clauses(normal)) {
    if (clause.empty()) continue;
    if (IsDemand(clause, 0) && !HoldsAny(clause, fixed.appWords)) return true;
    if (std::find(fixed.bareFailures.begin(), fixed.bareFailures.end(), clause) == fixed.bareFailures.end()) {
      return false;
    }
  }
  return false;
}

// A demand to log in anywhere, outside a clause that sends the user to the app.
bool DemandAnywhere(std::string_view normal) {
  const Fixed& fixed = Words();
  for (const std::string& clause : Clauses(normal)) {
    if (HoldsAny(clause, fixed.appWords)) continue;
    if (HoldsAny(clause, fixed.demands)) return true;
  }
  return false;
}

bool StatesLoss(std::string_view normal, const AnswerWords& words) { return Matches(normal, words.login, words.notLogin); }

bool IsThrottleStatus(int status) { return status == 403 || status == 429 || (status >= 500 && status <= 599); }

bool IsNothing(std::string_view body) {
  const std::string trimmed = Trim(body);
  return trimmed.find_first_not_of(" \t\r\n") == std::string::npos || trimmed == "null";
}

// The refusal kind and whether a word decided it.
std::pair<RefusalKind, bool> RefusalOf(std::string_view normal, const AnswerWords& words) {
  // Answers that say nothing of this trial come first: they must never mark it.
  if (StatesLoss(normal, words) || DemandAnywhere(normal) || Matches(normal, words.throttle) ||
      Matches(normal, words.cap)) {
    return {RefusalKind::Plain, true};
  }
  if (Matches(normal, words.already)) return {RefusalKind::AppliedBefore, true};
  if (Matches(normal, words.forGood)) return {RefusalKind::ForGood, true};
  return {RefusalKind::Plain, false};
}

constexpr int64_t kDayMsOfDeadline = 86400000;

// A run of ASCII digits in a text: where it stands and its value (capped, never overflowing).
struct NumberRun {
  size_t start = 0;
  size_t end = 0;
  size_t digits = 0;
  int64_t value = 0;
};

std::vector<NumberRun> NumberRuns(std::string_view text) {
  std::vector<NumberRun> runs;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      i += IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
      continue;
    }
    NumberRun run;
    run.start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (run.value < 100000) run.value = run.value * 10 + (text[i] - '0');
      ++run.digits;
    }
    run.end = i;
    runs.push_back(run);
  }
  return runs;
}

std::string_view SkipSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t CivilYearOf(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  return yoe + era * 400 + (m <= 2);
}

// The words of a page as a person reads them: no tags, no scripts or styles, spaces folded.
std::string VisibleText(std::string_view markup) {
  std::string text;
  const std::string lower = AsciiLower(markup);
  size_t i = 0;
  while (i < markup.size()) {
    if (markup[i] == '<') {
      for (const char* hidden : {"script", "style", "noscript"}) {
        if (lower.compare(i + 1, std::strlen(hidden), hidden) == 0) {
          const size_t close = lower.find(std::string("</") + hidden, i);
          i = close == std::string::npos ? markup.size() : close;
          break;
        }
      }
      const size_t end = markup.find('>', i);
      i = end == std::string_view::npos ? markup.size() : end + 1;
      if (!text.empty() && text.back() != ' ') text += ' ';
      continue;
    }
    const char c = markup[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
    ++i;
  }
  text = ReplaceAll(text, "&nbsp;", " ");
  text = ReplaceAll(text, "&amp;", "&");
  text = ReplaceAll(text, "&lt;", "<");
  text = ReplaceAll(text, "&gt;", ">");
  return Trim(text);
}

std::string TitleOf(std::string_view page) {
  const std::string lower = AsciiLower(page.substr(0, std::min<size_t>(page.size(), 4096)));
  const size_t open = lower.find("<title");
  if (open == std::string::npos) return "";
  const size_t start = lower.find('>', open);
  const size_t end = lower.find("</title", open);
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return std::string(page.substr(start + 1, end - start - 1));
}

}  // namespace

std::string NormalisedAnswer(std::string_view gbkText) {
  std::u16string text = GbkToUtf16(gbkText);
  for (char16_t& c : text) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFEE0);  // full-width ASCII
    if (c == 0x3000) c = u' ';
    if (c == 0x3002) c = u'.';  // 。
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  const auto trailing = [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'.' || c == 0x2026 || c == 0x22EF;
  };
  while (!text.empty() && trailing(text.back())) text.pop_back();
  return ReplaceAll(Utf16ToGbk(text), Gbk("登陆"), Gbk("登录"));
}

const AnswerWords& DefaultAnswerWords() {
  static const AnswerWords words{BuiltIn(kDefaultLoginWords),    BuiltIn(kDefaultNotLoginWords),
                                 BuiltIn(kDefaultCapWords),      BuiltIn(kDefaultThrottleWords),
                                 BuiltIn(kDefaultForGoodWords),  BuiltIn(kDefaultAlreadyWords)};
  return words;
}

AnswerWords AnswerWordsOf(const SiteSettings& sites) {
  AnswerWords words = DefaultAnswerWords();
  const auto over = [](std::vector<AnswerWord>& table, const std::string& utf8) {
    std::vector<AnswerWord> site = AnswerWordList(utf8);
    if (!site.empty()) table = std::move(site);
  };
  over(words.login, sites.answerLogin);
  over(words.notLogin, sites.answerNotLogin);
  over(words.cap, sites.answerCap);
  over(words.throttle, sites.answerThrottle);
  over(words.forGood, sites.answerForGood);
  over(words.already, sites.answerAlready);
  return words;
}

bool MessageSaysNotLoggedIn(std::string_view gbkMessage, const AnswerWords& words) {
  const std::string normal = NormalisedAnswer(gbkMessage);
  return StatesLoss(normal, words) || DemandOpensMessage(normal);
}

bool MessageShowsLoginSign(std::string_view gbkMessage, const AnswerWords& words) {
  const std::string normal = NormalisedAnswer(gbkMessage);
  return StatesLoss(normal, words) || DemandAnywhere(normal);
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

bool AnswerSaysNotLoggedIn(std::string_view gbkAnswer, bool onLoginSite, const AnswerWords& words) {
  if (onLoginSite || HoldsLoginForm(gbkAnswer)) return true;
  if (IsWebPage(gbkAnswer)) return false;  // a page's words may be anything, a product's name above all
  JsonObject json;
  if (!json.Parse(gbkAnswer) || json.TypeOf() != JsonType::Object) return false;
  return json.ReadText("code") == kNotLoginCode || MessageSaysNotLoggedIn(json.ReadText("message"), words);
}

bool IsShopHomePage(std::string_view gbkPage) {
  if (!IsWebPage(gbkPage) || HoldsLoginForm(gbkPage)) return false;
  return HoldsAny(NormalisedAnswer(TitleOf(gbkPage)), Words().busyTitles);
}

bool MessageSaysDailyCap(std::string_view gbkMessage, const AnswerWords& words) {
  return Matches(NormalisedAnswer(gbkMessage), words.cap);
}

bool IsDailyCapCode(std::string_view code) {
  return std::find(std::begin(kDailyCapCodes), std::end(kDailyCapCodes), code) != std::end(kDailyCapCodes);
}

bool MessageSaysThrottled(std::string_view gbkMessage, const AnswerWords& words) {
  return Matches(NormalisedAnswer(gbkMessage), words.throttle);
}

RefusalKind ReadRefusalKind(std::string_view gbkMessage, const AnswerWords& words) {
  return RefusalOf(NormalisedAnswer(gbkMessage), words).first;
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
  const Fixed& fixed = Words();
  const std::string normal = NormalisedAnswer(gbkState);
  const bool lost = std::any_of(words.lose.begin(), words.lose.end(), [&normal](const std::string& lose) {
    const std::string word = NormalisedAnswer(lose);
    return !word.empty() && FindText(normal, word) != kNotFound;
  });
  if (lost || HoldsAny(normal, fixed.regrets)) return false;
  for (const std::string& clause : Clauses(normal)) {
    for (const std::string& win : words.win) {
      const std::string word = NormalisedAnswer(win);
      if (word.empty()) continue;
      for (size_t at = FindText(clause, word); at != kNotFound; at = FindText(clause, word, at + 1)) {
        const std::string_view before = std::string_view(clause).substr(0, at);
        const std::string_view after = std::string_view(clause).substr(at + word.size());
        // A negation anywhere before it in the clause ("未能中选"), or a result still to come.
        if (HoldsAny(before, fixed.negations) || HoldsAny(before, fixed.pendingBefore) ||
            HoldsAny(after, fixed.pendingAfter)) {
          continue;
        }
        return true;
      }
    }
  }
  return false;
}

bool StateSaysClaimed(std::string_view gbkState, const std::vector<std::string>& claimedWords) {
  const std::string normal = NormalisedAnswer(gbkState);
  return std::any_of(claimedWords.begin(), claimedWords.end(), [&normal](const std::string& claimed) {
    const std::string word = NormalisedAnswer(claimed);
    return !word.empty() && FindText(normal, word) != kNotFound;
  });
}

std::optional<int64_t> ClaimDeadlineMs(std::string_view gbkState, int64_t firstSeenMs, int zoneOffsetSeconds) {
  // Full-width digits as ASCII; ASCII digits never stand inside a GBK character.
  const std::string normal = NormalisedAnswer(gbkState);
  if (FindText(normal, Gbk("领取")) == kNotFound) return std::nullopt;
  const std::vector<NumberRun> runs = NumberRuns(normal);
  const std::string day = Gbk("日");
  const std::string days = Gbk("天");
  const std::string within = Gbk("内");
  const std::string month = Gbk("月");
  const std::string year = Gbk("年");
  const int64_t zoneMs = int64_t{zoneOffsetSeconds} * 1000;
  const auto endOfDay = [zoneMs](int64_t y, int64_t m, int64_t d) -> std::optional<int64_t> {
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    return (DaysFromCivil(y, m, d) + 1) * kDayMsOfDeadline - zoneMs;
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string_view after = std::string_view(normal).substr(runs[i].end);
    const std::string_view rest = SkipSpaces(after);
    // "7 日内", "3天内"
    if ((StartsWith(rest, day) || StartsWith(rest, days)) && StartsWith(SkipSpaces(rest.substr(2)), within)) {
      return firstSeenMs + runs[i].value * kDayMsOfDeadline;
    }
    // "2026-12-25", "2026/12/25", "2026年12月25日", "2026.12.25"
    if (runs[i].digits == 4 && i + 2 < runs.size() && runs[i + 1].start - runs[i].end <= 2 &&
        runs[i + 2].start - runs[i + 1].end <= 2) {
      const std::string_view sep = std::string_view(normal).substr(runs[i].end, runs[i + 1].start - runs[i].end);
      if (sep == "-" || sep == "/" || sep == "." || sep == year) {
        return endOfDay(runs[i].value, runs[i + 1].value, runs[i + 2].value);
      }
    }
    // "12月25日": the year of the first sight, or the next when that date lies well before it.
    if (i + 1 < runs.size() && StartsWith(after, month) && runs[i + 1].start == runs[i].end + month.size()) {
      const int64_t seenDays = FloorDiv(firstSeenMs + zoneMs, kDayMsOfDeadline);
      int64_t y = CivilYearOf(seenDays);
      std::optional<int64_t> end = endOfDay(y, runs[i].value, runs[i + 1].value);
      if (end && *end < firstSeenMs - 180 * kDayMsOfDeadline) end = endOfDay(y + 1, runs[i].value, runs[i + 1].value);
      return end;
    }
  }
  return std::nullopt;
}

bool ListPageAsksForLogin(std::string_view gbkPage, const AnswerWords& words) {
  if (HoldsLoginForm(gbkPage)) return true;
  const std::string normal = NormalisedAnswer(gbkPage);
  return StatesLoss(normal, words) || HoldsAny(normal, Words().loginHints);
}

std::string PageWordsOf(std::string_view gbkPage, size_t maxCharacters) {
  const std::string lower = AsciiLower(gbkPage);
  const size_t body = lower.find("<body");
  std::string words = body == std::string::npos ? std::string() : VisibleText(gbkPage.substr(body));
  if (words.empty()) words = VisibleText(TitleOf(gbkPage));
  if (words.empty() && body == std::string::npos) {
    const size_t head = lower.find("</head");
    words = VisibleText(head == std::string::npos ? gbkPage : gbkPage.substr(head));
  }
  // Cut at a whole character.
  size_t at = 0;
  for (size_t count = 0; at < words.size() && count < maxCharacters; ++count) {
    at += IsGbkLeadByte(static_cast<unsigned char>(words[at])) && at + 1 < words.size() ? 2 : 1;
  }
  if (at < words.size()) words = Trim(words.substr(0, at)) + Gbk("…");
  return words;
}

bool IsWebPage(std::string_view answer) {
  const size_t first = answer.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && answer[first] == '<';
}

ApplyAnswerKind ReadApplyAnswer(int status, std::string_view gbkBody, bool onLoginSite, const AnswerWords& words) {
  if (onLoginSite || HoldsLoginForm(gbkBody)) return {ApplyVerdict::NotLoggedIn, Gbk("转到登录页")};
  if (IsThrottleStatus(status)) {
    // The shop's own words say more than the number ("您的账号存在安全风险，请求已被拦截").
    const std::string words = IsWebPage(gbkBody) ? PageWordsOf(gbkBody) : std::string();
    return {ApplyVerdict::Throttled, "HTTP " + std::to_string(status) + (words.empty() ? "" : Gbk("：") + words)};
  }
  if (IsNothing(gbkBody)) return {ApplyVerdict::Throttled, Gbk("无应答")};
  if (IsShopHomePage(gbkBody)) return {ApplyVerdict::Throttled, Gbk("商店首页，不是数据应答")};
  if (IsWebPage(gbkBody)) {
    const std::string words = PageWordsOf(gbkBody);
    return {ApplyVerdict::Throttled, Gbk("不是数据应答") + (words.empty() ? "" : Gbk("：") + words)};
  }
  JsonObject json;
  if (!json.Parse(gbkBody) || json.TypeOf() != JsonType::Object) {
    return {ApplyVerdict::Refused, "", RefusalKind::Plain, false};
  }
  // The message is read as JSON, so escaped characters count as the characters they stand for.
  const std::string message = json.ReadText("message");
  const std::string normal = NormalisedAnswer(message);
  const std::string code = json.ReadText("code");
  if (json.ReadJson("success") == "true") {
    // "您的申请已成功提交，请勿重复申请" is no new success, whatever its flag says.
    if (Matches(normal, words.already)) return {ApplyVerdict::Refused, message, RefusalKind::AppliedBefore};
    return {ApplyVerdict::Success, message};
  }
  if (code == kNotLoginCode || StatesLoss(normal, words) || DemandOpensMessage(normal)) {
    return {ApplyVerdict::NotLoggedIn, message};
  }
  // "今日请求次数过多，请稍后再试" asks for patience, not for tomorrow.
  if (Matches(normal, words.throttle)) return {ApplyVerdict::Throttled, message};
  if (IsDailyCapCode(code) || Matches(normal, words.cap)) return {ApplyVerdict::DailyCap, message};
  const auto [refusal, known] = RefusalOf(normal, words);
  return {ApplyVerdict::Refused, message, refusal, known};
}

CheckAnswerKind ReadCheckAnswer(std::string_view answer, bool onLoginSite, const AnswerWords& words) {
  const std::string gbk = Utf8BytesToGbk(answer);
  if (onLoginSite || HoldsLoginForm(gbk)) return {CheckVerdict::NotLoggedIn, Gbk("转到登录页")};
  if (IsNothing(gbk)) return {CheckVerdict::NoAnswer, Gbk("无应答")};
  const std::string notData = Gbk("不是数据应答");
  if (IsShopHomePage(gbk)) return {CheckVerdict::Throttled, Gbk("商店首页，不是数据应答")};
  if (IsWebPage(gbk)) return {CheckVerdict::Failed, notData};
  JsonObject json;
  if (!json.Parse(gbk)) return {CheckVerdict::Failed, notData, false};
  if (json.TypeOf() == JsonType::Array) return {CheckVerdict::Data, ""};
  if (json.TypeOf() != JsonType::Object) return {CheckVerdict::Failed, notData, false};
  if (json.ReadJson("success") == "true") return {CheckVerdict::Data, ""};
  std::string message = json.ReadText("message");
  const std::string normal = NormalisedAnswer(message);
  if (json.ReadText("code") == kNotLoginCode || StatesLoss(normal, words) || DemandOpensMessage(normal)) {
    return {CheckVerdict::NotLoggedIn, message.empty() ? notData : message};
  }
  if (Matches(normal, words.throttle)) return {CheckVerdict::Throttled, message};
  return {CheckVerdict::Failed, message.empty() ? notData : message, false};
}

}  // namespace bexol
