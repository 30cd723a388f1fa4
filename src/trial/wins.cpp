#include "trial/wins.h"

#include <algorithm>

#include "account/login_session.h"
#include "context/context.h"
#include "desk/desk.h"
#include "parse/html_element_finder.h"
#include "settings/site_settings.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/history_hooks.h"
#include "trial/loop_schedule.h"
#include "trial/trial_requests.h"
#include "web/url_text.h"

namespace bexol {
namespace {

constexpr int64_t kHourMs = 3600LL * 1000;
constexpr int64_t kDayMs = 24 * kHourMs;

// The text of markup: tags removed, each tag a space so that words of two elements stay apart.
std::string TextOf(std::string_view markup) {
  std::string text;
  bool inTag = false;
  for (char c : markup) {
    if (c == '<') {
      inTag = true;
      text += ' ';
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      text += c;
    }
  }
  return text;
}

std::string InnerOf(HtmlElementFinder& item, std::string_view divClass, std::string_view tag) {
  HtmlElementFinder box = item.FindByClass("div", divClass);
  if (box.IsEmpty()) return "";
  HtmlElementFinder field = box.FindElement(tag);
  return field.IsEmpty() ? "" : Trim(TextOf(field.GetInnerText(false)));
}

// "京东价：￥199.00" → "199.00": the first number of the text; "" when there is none.
std::string PriceOf(const std::string& text) {
  const size_t first = text.find_first_of("0123456789");
  if (first == std::string::npos) return "";
  const size_t end = text.find_first_not_of("0123456789.", first);
  return text.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

// True when every item of the page has an end time more than `days` before now; an item
// without one could be recent, so it keeps the reading going.
bool AllEndedBefore(const std::vector<TrialListItem>& items, int64_t limitMs) {
  return std::all_of(items.begin(), items.end(), [limitMs](const TrialListItem& item) {
    const std::optional<int64_t> end = EndTimeMsOf(item.endTime);
    return end && *end < limitMs;
  });
}

WonTrial WinOf(const TrialListItem& item, int64_t nowMs, const std::vector<std::string>& claimedWords,
               int zoneOffsetSeconds) {
  WonTrial win;
  win.activityId = item.activityId;
  win.name = item.name;
  win.priceCents = PriceCentsOf(item.price);
  if (const std::optional<int64_t> units = DigitsOf(item.units)) win.units = static_cast<int>(*units);
  win.endsAtMs = EndTimeMsOf(item.endTime);
  win.firstSeenMs = nowMs;
  win.claimByMs = ClaimDeadlineMs(item.state, nowMs, zoneOffsetSeconds);
  if (StateSaysClaimed(item.state, claimedWords)) win.claimedAtMs = nowMs;
  return win;
}

}  // namespace

std::vector<TrialListItem> TrialListItems(std::string_view gbkPage) {
  std::vector<TrialListItem> items;
  HtmlElementFinder page;
  page.SetPage(gbkPage);
  int64_t lastEnd = -1;
  for (HtmlElementFinder item = page.FindByClass("div", "list-detail-item"); !item.IsEmpty() && page.LastEnd() > lastEnd;
       item = page.FindNext()) {
    lastEnd = page.LastEnd();
    TrialListItem entry;
    entry.activityId = item.GetAttribute("activity_id", false);
    entry.endTime = item.GetAttribute("end_time", false);
    entry.name = InnerOf(item, "p-name", "a");
    entry.units = InnerOf(item, "t1", "b");
    entry.price = PriceOf(InnerOf(item, "p-price ", "span"));
    // The name is cut out before the words are sought: "中选" in a product's name is no win.
    std::string markup = item.GetText(false);
    const HtmlElementFinder name = item.FindByClass("div", "p-name");
    if (!name.IsEmpty()) {
      const size_t at = markup.find(name.Content());
      if (at != std::string::npos) markup.erase(at, name.Content().size());
    }
    const size_t open = markup.find('>');  // the item's own start tag holds only attributes
    entry.state = TextOf(open == std::string::npos ? markup : markup.substr(open + 1));
    items.push_back(std::move(entry));
  }
  return items;
}

WinWords WinWordsOf(const SiteSettings& sites) {
  return {WordList(sites.winWords, kDefaultWinWords), WordList(sites.loseWords, kDefaultLoseWords)};
}

std::vector<std::string> ClaimedWordsOf(const SiteSettings& sites) {
  return WordList(sites.claimedWords, kDefaultClaimedWords);
}

WinReading ReadWins(Context& context, Desk& desk, WinReadingWhen when) {
  WinReading reading;
  const SiteSettings& sites = context.Sites();
  const int64_t now = context.WallMilliseconds();
  int64_t readingId = 0;
  // A person asking reads now; the gap only spares the shop the passes' readings.
  const int64_t gapMs = when == WinReadingWhen::Now ? 0 : sites.winReadingHours * kHourMs;
  if (!context.History().ClaimWinReading(now, gapMs, &readingId)) return reading;
  const int zone = ShopZoneOffsetSeconds(sites);
  std::vector<std::pair<std::string, std::string>> names;
  std::vector<std::string> claimed;
  const WinWords words = WinWordsOf(sites);
  const std::vector<std::string> claimedWords = ClaimedWordsOf(sites);
  const int64_t oldLimit = now - sites.winReadingDays * kDayMs;
  reading.end = WinReadingEnd::Read;
  for (int page = 1; page <= kWinReadingPageLimit; ++page) {
    if (context.StopRequested()) {
      reading.end = WinReadingEnd::Stopped;
      break;
    }
    const TrialAnswer exchange =
        TrialSessionExchange(context, "/user/myTrial?page=" + std::to_string(page) + "&selected=1");
    if (context.StopRequested()) {
      reading.end = WinReadingEnd::Stopped;
      break;
    }
    reading.pages.push_back(page);
    const std::string answer = Utf8ToGbk(exchange.body);
    const std::vector<TrialListItem> items = TrialListItems(answer);
    if (exchange.onLoginSite || (items.empty() && ListPageAsksForLogin(answer)) || HoldsLoginForm(answer)) {
      context.SetLoginLost(true);
      reading.end = WinReadingEnd::LoginLost;
      desk.AppendLog(Gbk("读取中选失败：我的试用第 ") + std::to_string(page) + Gbk(" 页要求登录\r\n"));
      break;
    }
    if (exchange.status != 200 || answer.empty()) {
      reading.end = WinReadingEnd::NotTheList;
      desk.AppendLog(Gbk("读取中选失败：我的试用第 ") + std::to_string(page) + Gbk(" 页不是试用列表") +
                     (exchange.status != 200 ? " (HTTP " + std::to_string(exchange.status) + ")" : std::string()) + "\r\n");
      break;
    }
    if (items.empty()) break;
    for (const TrialListItem& item : items) {
      if (item.activityId.empty()) continue;
      if (!item.name.empty()) names.emplace_back(item.activityId, item.name);
      if (StateSaysClaimed(item.state, claimedWords)) claimed.push_back(item.activityId);
      if (!StateSaysWon(item.state, words)) continue;
      const bool seen = std::any_of(reading.wins.begin(), reading.wins.end(),
                                    [&item](const WonTrial& w) { return w.activityId == item.activityId; });
      if (!seen) reading.wins.push_back(WinOf(item, now, claimedWords, zone));
    }
    if (AllEndedBefore(items, oldLimit)) break;
  }
  // A shop that refuses the list is not asked again every pass; a stop or a lost login is no
  // answer of the list, so the next pass reads again. The wins of whole pages are kept either way.
  const bool counts = reading.end == WinReadingEnd::Read || reading.end == WinReadingEnd::NotTheList;
  NoteHistoryWrite(context, desk,
                   context.History().FinishWinReading(readingId, counts, reading.wins, context.WallMilliseconds()));
  // A win kept earlier and claimed since leaves the wins waiting; applications recorded
  // without a name take the list's.
  NoteHistoryWrite(context, desk, context.History().MarkWinsClaimed(claimed, now));
  NoteHistoryWrite(context, desk, context.History().NameApplications(names));
  return reading;
}

std::string WinLogLine(const std::vector<WonTrial>& wins) {
  if (wins.empty()) return "";
  std::string line = Gbk("中选 ") + std::to_string(wins.size()) + Gbk(" 件：");
  for (size_t i = 0; i < wins.size(); ++i) {
    if (i > 0) line += Gbk("，");
    line += wins[i].name.empty() ? wins[i].activityId : wins[i].name;
    if (wins[i].priceCents) line += Gbk("（￥") + PriceText(*wins[i].priceCents) + Gbk("）");
  }
  // Wins the list already shows claimed need no reminder.
  const bool toClaim = std::any_of(wins.begin(), wins.end(), [](const WonTrial& w) { return !w.claimedAtMs; });
  return line + (toClaim ? Gbk(" — 请在试用页面领取") : std::string()) + "\r\n";
}

std::string TrialPageUrl(const SiteSettings& sites, const std::string& activityId) {
  if (sites.trial.empty()) return "";  // never a page without a host
  return Context::SiteUrl(false, sites.trial, "/" + PercentEncode(activityId) + ".html");
}

std::string WinPageUrl(const Context& context, const WonTrial& win) { return TrialPageUrl(context.Sites(), win.activityId); }

std::vector<WonTrial> ReadAndTellWins(Context& context, Desk& desk, WinReadingWhen when) {
  if (!context.History().IsOpen()) return {};
  if (ReadWins(context, desk, when).end == WinReadingEnd::LoginLost) {
    MarkLoginLost(context, desk);
    return {};
  }
  if (context.StopRequested()) return {};
  std::vector<WonTrial> wins = context.History().UntoldWins();
  desk.AppendLog(WinLogLine(wins));
  return wins;
}

void MarkWinsTold(Context& context, Desk& desk, const std::vector<WonTrial>& wins) {
  if (wins.empty()) return;
  std::vector<std::string> ids;
  ids.reserve(wins.size());
  for (const WonTrial& win : wins) ids.push_back(win.activityId);
  NoteHistoryWrite(context, desk, context.History().MarkWinsTold(ids, context.WallMilliseconds()));
}

}  // namespace bexol
