// What the console makes of the wins a pass told of: lines on standard output and the notify
// command's variables.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/cli_run.h"
#include "desk/table_csv.h"
#include "history/history_store.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "trial/history_hooks.h"
#include "trial/wins.h"

namespace bexol::cli {
namespace {

constexpr int64_t kWinListDays = 30;
constexpr int64_t kDayMs = 86400000;

std::string LocalTimeText(int64_t ms) { return history::LocalTimeOfMs(ms, "%Y-%m-%d %H:%M"); }

// The wins as text lines, CSV or JSON (UTF-8), newest first.
std::string WinsText(const Context& context, const std::vector<WonTrial>& wins, const std::string& format) {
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
      list.push_back(std::move(item));
    }
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  std::string out = format == "csv" ? "first_seen,id,name,price,url\r\n" : "";
  for (const WonTrial& w : wins) {
    if (format == "csv") {
      out += LocalTimeText(w.firstSeenMs) + "," + CsvCell(w.activityId) + "," + CsvCell(GbkToUtf8(w.name)) + "," +
             PriceText(w.priceCents) + "," + CsvCell(WinPageUrl(context, w)) + "\r\n";
    } else {
      out += LocalTimeText(w.firstSeenMs) + "  " + GbkToUtf8(w.name) + (w.priceCents ? "  ￥" + PriceText(w.priceCents) : "") +
             "  " + WinPageUrl(context, w) + "\n";
    }
  }
  return out;
}

// Standard output, unbuffered and checked: a full disk or a closed pipe is one line, and
// the wins it should have told stay untold.
bool WriteOut(CliRun& run, const std::string& text) {
  if (WriteAll(1, text)) return true;
  run.desk.Say("bexol-cli: cannot write to standard output: " + std::string(std::strerror(errno)));
  return false;
}

}  // namespace

std::string WinOutputText(const Context& context, const std::vector<WonTrial>& wins) {
  if (wins.empty()) return "";
  std::string line = WinLogLine(wins);
  if (line.size() >= 2) line.resize(line.size() - 2);  // the log's "\r\n"
  std::string text = GbkToUtf8(line) + "\n";
  for (const WonTrial& win : wins) text += "  " + GbkToUtf8(win.name) + "  " + WinPageUrl(context, win) + "\n";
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
    const std::vector<WonTrial> untold = ReadAndTellWins(run.context, run.desk);
    if (run.context.LoginLost()) return NoValidLogin(run, kLoginLostLine);
    if (!WriteOut(run, WinOutputText(run.context, untold))) return kExitFailure;
    MarkWinsTold(run.context, run.desk, untold);
  }
  std::vector<WonTrial> wins;
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(run.folder), history::OpenMode::Read);
  if (opened.store) {
    std::optional<int64_t> since;
    if (!run.options.allWins) since = run.context.WallMilliseconds() - kWinListDays * kDayMs;
    wins = opened.store->Wins(since);
  }
  return WriteOut(run, WinsText(run.context, wins, run.options.format)) ? kExitDone : kExitFailure;
}

}  // namespace bexol::cli
