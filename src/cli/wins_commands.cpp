// What the console makes of the wins a pass told of: lines on standard output and the notify
// command's variables.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "cli/cli_run.h"
#include "cli/command_output.h"
#include "cli/console_text.h"
#include "cli/printable_text.h"
#include "desk/table_csv.h"
#include "history/history_store.h"
#include "text/convert.h"
#include "trial/history_hooks.h"
#include "trial/loop_schedule.h"
#include "trial/wins.h"

namespace bexol::cli {
namespace {

constexpr int64_t kWinListDays = 30;
// 64-bit on purpose: 30 days come to 2,592,000,000 ms, more than a 32-bit int holds.
constexpr int64_t kDayMs = 86400000;

// Times in the shop's zone, as every console command shows them.
int Zone(const Context& context) { return ShopZoneOffsetSeconds(context.Sites()); }
std::string TimeText(const Context& context, int64_t ms) { return ShopTimeText(ms, Zone(context), "%Y-%m-%d %H:%M"); }

// What the list says of claiming it (UTF-8): 已领取, the deadline, past it, or 待领取.
std::string ClaimText(const Context& context, const WonTrial& win, int64_t nowMs) {
  // Tested first, so a win claimed in time still reads as claimed after its deadline has passed.
  if (win.claimedAtMs) return "已领取";
  if (win.claimByMs) {
    // The deadline is exclusive: at exactly claimByMs it is already too late.
    if (*win.claimByMs <= nowMs) return "已过领取期限";
    // One millisecond less gives the last minute that still counts. A deadline of 03-05 00:00
    // shows as 03-04 23:59, which can't be misread as a whole further day. The CSV and JSON forms
    // subtract it too.
    return ShopTimeText(*win.claimByMs - 1, Zone(context), "%m-%d %H:%M") + " 前领取";
  }
  return "待领取";
}

// The wins as text lines, CSV or JSON (UTF-8), newest first. The text form opens with when
// the list was last read and a header line.
std::string WinsText(const Context& context, const std::vector<WonTrial>& wins, const std::string& format,
                     std::optional<int64_t> lastReadMs, int64_t nowMs) {
  if (format == "json") {
    // The ordered type keeps the keys in the order they are added below, where plain json would
    // sort them by name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const WonTrial& w : wins) {
      nlohmann::ordered_json item;
      item["first_seen"] = TimeText(context, w.firstSeenMs);
      item["id"] = w.activityId;
      item["name"] = GbkToUtf8(w.name);
      // A missing price becomes null, so the key is present in every item. The told, claim_by and
      // claimed times do the same.
      item["price"] = w.priceCents ? nlohmann::ordered_json(PriceText(w.priceCents)) : nlohmann::ordered_json();
      item["url"] = WinPageUrl(context, w);
      item["told"] = w.toldAtMs ? nlohmann::ordered_json(TimeText(context, *w.toldAtMs)) : nlohmann::ordered_json();
      item["claim_by"] = w.claimByMs ? nlohmann::ordered_json(TimeText(context, *w.claimByMs - 1)) : nlohmann::ordered_json();
      item["claimed"] = w.claimedAtMs ? nlohmann::ordered_json(TimeText(context, *w.claimedAtMs)) : nlohmann::ordered_json();
      list.push_back(std::move(item));
    }
    // With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD; by default dump
    // would throw and the whole list would be lost.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  if (format == "csv") {
    std::string out = "first_seen,id,name,price,url,claim_by,claimed\r\n";
    for (const WonTrial& w : wins) {
      // Only the id, name and address go through CsvCell, as they hold text from outside; prices
      // and times are formatted here. An unset deadline or claim leaves its cell empty, so each
      // row keeps its seven columns.
      out += TimeText(context, w.firstSeenMs) + "," + CsvCell(w.activityId) + "," + CsvCell(PrintableText(GbkToUtf8(w.name))) +
             "," + PriceText(w.priceCents) + "," + CsvCell(WinPageUrl(context, w)) + "," +
             (w.claimByMs ? TimeText(context, *w.claimByMs - 1) : "") + "," +
             (w.claimedAtMs ? TimeText(context, *w.claimedAtMs) : "") + "\r\n";
    }
    return out;
  }
  std::string out = ShopZoneNote(Zone(context), nowMs);
  if (!out.empty()) out += "\n";
  // The reading time comes even before an empty list, so that "no wins" can be told apart from a
  // list that was never read.
  out += lastReadMs ? "中选列表上次读取：" + TimeText(context, *lastReadMs) + "\n" : "中选列表尚未读取\n";
  if (wins.empty()) return out + "没有中选记录\n";
  std::vector<std::vector<std::string>> lines = {{"发现时间", "价格", "领取", "页面", "名称"}};
  for (const WonTrial& w : wins) {
    // Without a trial site there is no page to name: the id instead.
    const std::string page = WinPageUrl(context, w);
    // A missing price shows as "-" here, while the CSV form has no such mark. The cells follow the
    // order of the header row above.
    lines.push_back({TimeText(context, w.firstSeenMs), w.priceCents ? "￥" + PriceText(w.priceCents) : "-", ClaimText(context, w, nowMs),
                     page.empty() ? "id " + PrintableText(w.activityId) : page, PrintableText(GbkToUtf8(w.name))});
  }
  return out + AlignedTable(lines, {false, true, false, false, false});
}

}  // namespace

// One summary line, then an indented line per win with its name and, if there is one, its page. No
// wins give an empty text rather than a summary of nothing.
std::string WinOutputText(const Context& context, const std::vector<WonTrial>& wins) {
  if (wins.empty()) return "";
  std::string line = WinLogLine(wins);
  if (line.size() >= 2) line.resize(line.size() - 2);  // the log's "\r\n"
  std::string text = PrintableText(GbkToUtf8(line)) + "\n";
  for (const WonTrial& win : wins) {
    const std::string page = WinPageUrl(context, win);
    text += "  " + PrintableText(GbkToUtf8(win.name)) + (page.empty() ? "" : "  " + page) + "\n";
  }
  return text;
}

// Names and addresses are each joined with newlines, with none at the end. All three variables are
// set even without wins: the count is then "0" and both lists are empty.
void AddWinEnvironment(Environment& environment, const Context& context, const std::vector<WonTrial>& wins) {
  std::string names;
  std::string urls;
  for (const WonTrial& win : wins) {
    names += (names.empty() ? "" : "\n") + GbkToUtf8(win.name);
    urls += (urls.empty() ? "" : "\n") + WinPageUrl(context, win);
  }
  environment.emplace_back("BEXOL_NEW_WINS", std::to_string(wins.size()));
  environment.emplace_back("BEXOL_WINS", names);
  environment.emplace_back("BEXOL_WIN_URLS", urls);
}

// With refresh, the site is read and new wins are told first; the list itself then comes from the
// stored history in either case, so it can be shown without a login.
int RunWinsCommand(CliRun& run) {
  if (run.options.refresh) {
    if (!RestoreStoredSession(run)) return kExitNoLogin;
    OpenHistory(run.context, run.desk, "console");
    // A person asked: the list is read now, whenever it was read last.
    const std::vector<WonTrial> untold = ReadAndTellWins(run.context, run.desk, WinReadingWhen::Now);
    // The session can turn out to be gone only during the reading, so this is asked after it and
    // before anything is printed.
    if (run.context.LoginLost()) return NoValidLogin(run, kLoginLostLine);
    // Printed before being marked: if the output fails, the command ends here and the wins stay
    // untold, so this call has not marked as told what nobody saw.
    if (DeliverCommandOutput("", WinOutputText(run.context, untold)) != kExitDone) return kExitFailure;
    MarkWinsTold(run.context, run.desk, untold);
  }
  std::vector<WonTrial> wins;
  std::optional<int64_t> lastRead;
  // Taken once, so the 30-day limit and the deadline checks in the text use the same moment.
  const int64_t now = run.context.WallMilliseconds();
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(run.folder), history::OpenMode::Read);
  // A history that does not open is no error here: the list stays empty, the reading time unset,
  // and the text form says that the list has not been read yet.
  if (opened.store) {
    std::optional<int64_t> since;
    // Left unset when all wins are asked for, which passes Wins no lower limit.
    if (!run.options.allWins) since = now - kWinListDays * kDayMs;
    wins = opened.store->Wins(since);
    lastRead = opened.store->LastWinReadingMs();
  }
  return DeliverCommandOutput(run.options.output, WinsText(run.context, wins, run.options.format, lastRead, now));
}

}  // namespace bexol::cli
