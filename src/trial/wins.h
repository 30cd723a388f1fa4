#pragma once
// The trials the user won: read from the user's own trial list at the end of a pass (at most
// once every few hours over every process of the folder), kept in the history, and told
// once: the log line here, the report line, and whatever the front end makes of the list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/application_history.h"
#include "settings/site_settings.h"
#include "trial/answer_kinds.h"

namespace bexol {

class Context;
class Desk;
struct SiteSettings;

inline constexpr int kWinReadingPageLimit = 100;

// One item of the trial list (GBK); `state` is the item's text outside its name.
struct TrialListItem {
  std::string activityId;
  std::string name;
  std::string units;
  std::string price;  // "199.00", or "" when the item shows none
  std::string endTime;
  std::string state;
};
std::vector<TrialListItem> TrialListItems(std::string_view gbkPage);

// The win and lose words of the site file (their defaults when it names none).
WinWords WinWordsOf(const SiteSettings& sites);
// The words of a claimed win (claimed=, else kDefaultClaimedWords), GBK.
std::vector<std::string> ClaimedWordsOf(const SiteSettings& sites);

// However a reading ends, the wins of the pages read whole before are kept.
enum class WinReadingEnd {
  Read,        // an empty page, a page of old trials or the last page
  NotDue,      // read less than the setting's hours ago, or no history to remember that
  Stopped,     // a stop request: ends at once; the next pass reads again
  NotTheList,  // an error status, an empty answer: one log line; counts for the gap all the same
  LoginLost,   // the login page or a list asking for a login: the context's mark raised; the
               // next pass (after a login) reads again
};
struct WinReading {
  WinReadingEnd end = WinReadingEnd::NotDue;
  std::vector<int> pages;  // the pages read
  std::vector<WonTrial> wins;
};

// When a reading is due: after the setting's hours since the last (a pass), or now (a person asked).
enum class WinReadingWhen { Due, Now };

// Reads the list's pages one after another from page 1 when due (no pause between them, never
// two at once) and stops at an empty page, at the first page whose trials all ended more than
// the setting's days ago, or at the last page. Each win keeps its deadline to claim and whether
// it shows claimed; a kept win the list shows claimed is marked so, and applications recorded
// without a name take the names the list shows.
WinReading ReadWins(Context& context, Desk& desk, WinReadingWhen when = WinReadingWhen::Due);

// "中选 2 件：小米手环 7（￥199.00），保温杯（￥59.00） — 请在试用页面领取\r\n" (GBK has no ¥,
// so the full-width sign); the reminder is left out when every one shows claimed; "" for none.
std::string WinLogLine(const std::vector<WonTrial>& wins);
// The trial's page on the trial site; "" when no trial site is configured.
std::string WinPageUrl(const Context& context, const WonTrial& win);
std::string TrialPageUrl(const SiteSettings& sites, const std::string& activityId);

// The end of a pass: reads the list when due, then logs the line of the wins nobody was told
// of and returns them. They stay untold until the front end has them to the user and calls
// MarkWinsTold, so a failed delivery tells them again next time. A lost login met by the
// reading is marked (MarkLoginLost) and tells nothing.
std::vector<WonTrial> ReadAndTellWins(Context& context, Desk& desk, WinReadingWhen when = WinReadingWhen::Due);
// The wins reached the user: marked told in the history (a failed write: one "记录失败：" line).
void MarkWinsTold(Context& context, Desk& desk, const std::vector<WonTrial>& wins);

}  // namespace bexol
