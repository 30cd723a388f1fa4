// The history routes of one profile, read from its history file beside a writer: the
// applications page by page, the wins, the passes and the figures per day.
#include <algorithm>
#include <map>

#include "history/history_store.h"
#include "serve/web_json.h"
#include "serve/web_routes.h"
#include "text/convert.h"

namespace bexol::serve {
namespace {

constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr int64_t kMaxPage = 500;
// The passes the page lists, newest first.
constexpr int64_t kRecentPasses = 50;

// A null store means the history could not be opened, and error then holds the reason. Each
// handler keeps this in a local variable, so a request opens and releases its own store.
struct Opened {
  std::unique_ptr<history::HistoryStore> store;
  std::string error;
};

Opened OpenHistory(ProfileHub& hub, const std::string& name) {
  const auto folder = hub.FolderOf(name);
  if (!folder) return {nullptr, "no such profile"};
  history::OpenOutcome outcome = history::HistoryStore::Open(history::HistoryPath(*folder), history::OpenMode::Read);
  return {std::move(outcome.store), outcome.error};
}

// Maps the request's sort names to a fixed set of columns, so other text never becomes part of the
// query; nullopt leads to a 400 answer. The map is built once and only read afterwards.
std::optional<history::ApplicationColumn> ColumnOf(const std::string& name) {
  using C = history::ApplicationColumn;
  static const std::map<std::string, C> kColumns = {{"sentAt", C::SentAt}, {"activityId", C::ActivityId},
                                                    {"name", C::Name},     {"price", C::Price},
                                                    {"units", C::Units},   {"endsAt", C::EndsAt},
                                                    {"verdict", C::Verdict}, {"message", C::Message}};
  const auto found = kColumns.find(name);
  if (found == kColumns.end()) return std::nullopt;
  return found->second;
}

// A history that is not there yet reads as empty: the profile has sent nothing so far.
nlohmann::json Empty(const std::string& error) { return {{"error", error}}; }

}  // namespace

// The handlers hold a reference to context, which therefore has to outlive the server's use of
// them. The profile's name is the first group of kProfilePattern, read as req.matches[1].
void AddHistoryRoutes(httplib::Server& server, RouteContext& context) {
  const std::string profile = kProfilePattern;
  server.Get(profile + "/applications", [&context](const httplib::Request& req, httplib::Response& res) {
    history::ApplicationQuery query;
    query.offset = std::max<int64_t>(0, NumberParam(req, "offset", 0));
    // Out-of-range numbers are moved to the nearest bound and not refused: a limit of 0 becomes 1,
    // and 9999 becomes 500.
    query.limit = std::clamp<int64_t>(NumberParam(req, "limit", 50), 1, kMaxPage);
    if (req.has_param("sort")) {
      const auto column = ColumnOf(req.get_param_value("sort"));
      if (!column) return SendError(res, 400, "unknown sort column");
      query.sortBy = *column;
    }
    // Newest or highest first unless the request says exactly "asc"; a missing parameter also
    // means descending.
    query.descending = req.get_param_value("order") != "asc";
    // "won" is kept away from VerdictFromName because it selects through onlyWon further down. An
    // empty verdict means no filter.
    if (req.has_param("verdict") && !req.get_param_value("verdict").empty() && req.get_param_value("verdict") != "won") {
      query.verdict = VerdictFromName(req.get_param_value("verdict"));
      if (!query.verdict) return SendError(res, 400, "unknown verdict");
    }
    const int64_t days = NumberParam(req, "days", 0);
    // A window that slides with the clock, not whole calendar days: 7 days start exactly
    // 604,800,000 ms before now. Zero or less sets no lower bound.
    if (days > 0) query.sinceMs = context.NowMs() - days * kDayMs;
    const std::string word = req.get_param_value("q");
    Opened opened = OpenHistory(context.hub, req.matches[1]);
    nlohmann::json rows = nlohmann::json::array();
    // Still a normal answer with total and rows, so the reader finds the same keys; the reason
    // stands in "error".
    if (!opened.store) {
      nlohmann::json answer = Empty(opened.error);
      answer["total"] = 0;
      answer["rows"] = rows;
      return SendJson(res, answer);
    }
    query.nameContains = word;
    if (req.get_param_value("verdict") == "won") {
      query.verdict.reset();
      query.onlyWon = true;
    }
    const int64_t total = opened.store->CountApplications(query);
    for (const auto& row : opened.store->Applications(query)) rows.push_back(ApplicationJson(row));
    SendJson(res, {{"total", total}, {"offset", query.offset}, {"rows", rows}});
  });
  server.Get(profile + "/wins", [&context](const httplib::Request& req, httplib::Response& res) {
    Opened opened = OpenHistory(context.hub, req.matches[1]);
    nlohmann::json wins = nlohmann::json::array();
    if (opened.store) {
      const int64_t days = NumberParam(req, "days", 0);
      // Without a positive "days" the wins are not limited by time.
      const auto since = days > 0 ? std::optional<int64_t>(context.NowMs() - days * kDayMs) : std::nullopt;
      for (const WonTrial& win : opened.store->Wins(since)) {
        // The address callback is optional; without it each win carries an empty address.
        wins.push_back(WinJson(win, context.config.trialPageUrl ? context.config.trialPageUrl(win.activityId) : ""));
      }
    }
    SendJson(res, wins);
  });
  server.Get(profile + "/passes", [&context](const httplib::Request& req, httplib::Response& res) {
    Opened opened = OpenHistory(context.hub, req.matches[1]);
    // Stays null in the answer when there is no history or no pass in it.
    nlohmann::json last = nullptr;
    nlohmann::json recent = nlohmann::json::array();
    if (opened.store) {
      if (const auto pass = opened.store->LastPass()) last = PassJson(*pass);
      for (const history::StoredPass& pass : opened.store->Passes(kRecentPasses)) recent.push_back(PassJson(pass));
    }
    SendJson(res, {{"last", last}, {"recent", recent}});
  });
  // Per day of the last `days` (30 by default), oldest first, every day present.
  server.Get(profile + "/daily", [&context](const httplib::Request& req, httplib::Response& res) {
    const int64_t days = std::clamp<int64_t>(NumberParam(req, "days", 30), 1, 366);
    const int zone = context.config.dayZoneSeconds;
    const int64_t now = context.NowMs();
    const int64_t zoneMs = int64_t{zone} * 1000;
    // Shifts into local time, cuts down to a whole day and shifts back, giving local midnight as a
    // UTC time. With zone 28800 and now 1,700,000,000,000 the shifted time is 1,700,028,800,000,
    // its day starts at 1,700,006,400,000, and the result is 1,699,977,600,000.
    const int64_t todayStart = (now + zoneMs) / kDayMs * kDayMs - zoneMs;
    // Today counts as one of the days, so days = 1 starts at todayStart itself.
    const int64_t from = todayStart - (days - 1) * kDayMs;
    Opened opened = OpenHistory(context.hub, req.matches[1]);
    std::vector<PeriodSummary> summaries;
    if (opened.store) summaries = opened.store->DailySummaries(from, todayStart + kDayMs, zone);
    nlohmann::json list = nlohmann::json::array();
    // One entry per day from `from` to today, even without a history. The summary at index is
    // taken for the day at index, so this relies on DailySummaries returning the days in order,
    // without gaps, starting at `from`.
    for (int64_t day = from, index = 0; day <= todayStart; day += kDayMs, ++index) {
      PeriodSummary summary;
      if (index < static_cast<int64_t>(summaries.size())) summary = summaries[static_cast<size_t>(index)];
      // Set here because a day beyond the end of the summaries uses a default one, which does not
      // know its date.
      summary.fromMs = day;
      list.push_back(DayJson(summary));
    }
    SendJson(res, list);
  });
}

}  // namespace bexol::serve
