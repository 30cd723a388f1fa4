// What the console makes of the wins a pass told of: lines on standard output and the notify
// command's variables.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "cli/cli_run.h"
#include "cli/command_output.h"
#include "cli/printable_text.h"
#include "desk/table_csv.h"
#include "history/history_store.h"
#include "text/convert.h"
#include "trial/history_hooks.h"
#include "trial/wins.h"

namespace bexol::cli {
namespace {

constexpr int64_t kWinListDays = 30;
constexpr int64_t kDayMs = 86400000;

std::string LocalTimeText(int64_t ms) { return history::LocalTimeOfMs(ms, "%Y-%m-%d %H:%M"); }

// What the list says of claiming it (UTF-8): 已领取, the deadline, past it, or 待领取.
std::string ClaimText(const WonTrial& win, int64_t nowMs) {
  if (win.claimedAtMs) return "已领取";
  if (win.claimByMs) {
    if (*win.claimByMs <= nowMs) return "已过领取期限";
    return history::LocalTimeOfMs(*win.claimByMs - 1, "%m-%d %H:%M") + " 前领取";
  }
  return "待领取";
}

// Columns a terminal shows: two for the wide characters of East Asian scripts, one else.
size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t point = length == 1 ? c : c & (0xFF >> (length + 1));
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
    const bool wide = (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
                      (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
                      (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
                      (point >= 0xFFE0 && point <= 0xFFE6) || point >= 0x20000;
    width += wide ? 2 : 1;
    i += length;
  }
  return width;
}

std::string Padded(const std::string& text, size_t width) {
  const size_t shown = DisplayWidth(text);
  return text + std::string(shown < width ? width - shown : 0, ' ');
}

// Lines of cells, each column as wide as its widest cell, two spaces between; the last column unpadded.
std::string Aligned(const std::vector<std::vector<std::string>>& lines) {
  std::vector<size_t> widths;
  for (const auto& cells : lines) {
    widths.resize(std::max(widths.size(), cells.size()), 0);
    for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
  }
  std::string out;
  for (const auto& cells : lines) {
    std::string line;
    for (size_t c = 0; c < cells.size(); ++c) line += c + 1 < cells.size() ? Padded(cells[c], widths[c]) + "  " : cells[c];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// The wins as text lines, CSV or JSON (UTF-8), newest first. The text form opens with when
// the list was last read and a header line.
std::string WinsText(const Context& context, const std::vector<WonTrial>& wins, const std::string& format,
                     std::optional<int64_t> lastReadMs, int64_t nowMs) {
  if (format == "json") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const WonTrial& w : wins) {
      nlohmann::ordered_json item;
      item["first_seen"] = LocalTimeText(w.firstSeenMs);
      item["id"] = w.activityId;
      item["name"] = GbkToUtf8(w.name);
      item["price"] = w.priceCents ? nlohmann::ordered_json(PriceText(w.priceCents)) : nlohmann::ordered_json();
      item["url"] = WinPageUrl(context, w);
      item["told"] = w.toldAtMs ? nlohmann::ordered_json(LocalTimeText(*w.toldAtMs)) : nlohmann::ordered_json();
      item["claim_by"] = w.claimByMs ? nlohmann::ordered_json(LocalTimeText(*w.claimByMs - 1)) : nlohmann::ordered_json();
      item["claimed"] = w.claimedAtMs ? nlohmann::ordered_json(LocalTimeText(*w.claimedAtMs)) : nlohmann::ordered_json();
      list.push_back(std::move(item));
    }
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  if (format == "csv") {
    std::string out = "first_seen,id,name,price,url,claim_by,claimed\r\n";
    for (const WonTrial& w : wins) {
      out += LocalTimeText(w.firstSeenMs) + "," + CsvCell(w.activityId) + "," + CsvCell(PrintableText(GbkToUtf8(w.name))) +
             "," + PriceText(w.priceCents) + "," + CsvCell(WinPageUrl(context, w)) + "," +
             (w.claimByMs ? LocalTimeText(*w.claimByMs - 1) : "") + "," +
             (w.claimedAtMs ? LocalTimeText(*w.claimedAtMs) : "") + "\r\n";
    }
    return out;
  }
  std::string out = lastReadMs ? "中选列表上次读取：" + LocalTimeText(*lastReadMs) + "\n" : "中选列表尚未读取\n";
  if (wins.empty()) return out + "没有中选记录\n";
  std::vector<std::vector<std::string>> lines = {{"发现时间", "价格", "领取", "页面", "名称"}};
  for (const WonTrial& w : wins) {
    // Without a trial site there is no page to name: the id instead.
    const std::string page = WinPageUrl(context, w);
    lines.push_back({LocalTimeText(w.firstSeenMs), w.priceCents ? "￥" + PriceText(w.priceCents) : "-", ClaimText(w, nowMs),
                     page.empty() ? "id " + PrintableText(w.activityId) : page, PrintableText(GbkToUtf8(w.name))});
  }
  return out + Aligned(lines);
}

}  // namespace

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

int RunWinsCommand(CliRun& run) {
  if (run.options.refresh) {
    if (!RestoreStoredSession(run)) return kExitNoLogin;
    OpenHistory(run.context, run.desk, "console");
    // A person asked: the list is read now, whenever it was read last.
    const std::vector<WonTrial> untold = ReadAndTellWins(run.context, run.desk, WinReadingWhen::Now);
    if (run.context.LoginLost()) return NoValidLogin(run, kLoginLostLine);
    if (DeliverCommandOutput("", WinOutputText(run.context, untold)) != kExitDone) return kExitFailure;
    MarkWinsTold(run.context, run.desk, untold);
  }
  std::vector<WonTrial> wins;
  std::optional<int64_t> lastRead;
  const int64_t now = run.context.WallMilliseconds();
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(run.folder), history::OpenMode::Read);
  if (opened.store) {
    std::optional<int64_t> since;
    if (!run.options.allWins) since = now - kWinListDays * kDayMs;
    wins = opened.store->Wins(since);
    lastRead = opened.store->LastWinReadingMs();
  }
  return DeliverCommandOutput(run.options.output, WinsText(run.context, wins, run.options.format, lastRead, now));
}

}  // namespace bexol::cli
