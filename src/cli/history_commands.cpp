// The read-only commands over the profile's application history: history, stats, and the
// history's lines of status. They take no lock and read beside a running pass.
#include <ctime>
#include <iomanip>
#include <sstream>
#include <nlohmann/json.hpp>

#include "cli/cli_run.h"
#include "cli/command_output.h"
#include "cli/history_reading.h"
#include "cli/printable_text.h"
#include "desk/table_csv.h"
#include "context/period_summary.h"
#include "history/history_store.h"
#include "text/convert.h"
#include "trial/day_budget.h"
#include "trial/history_hooks.h"
#include "trial/loop_schedule.h"

namespace bexol::cli {
namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int kDefaultHistoryDays = 30;
constexpr int kDefaultStatsDays = 14;

std::string LocalTime(int64_t ms, const char* format) { return history::LocalTimeOfMs(ms, format); }

int Zone(CliRun& run) { return ShopZoneOffsetSeconds(run.context.Sites()); }

std::string HistoryText(const std::vector<history::StoredApplication>& rows, const std::string& format) {
  std::string out;
  if (format == "json") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const history::StoredApplication& a : rows) {
      nlohmann::ordered_json item;
      item["time"] = LocalTime(a.sentAtMs, "%Y-%m-%d %H:%M:%S");
      item["sent_at_ms"] = a.sentAtMs;
      item["id"] = a.activityId;
      item["name"] = a.name;
      item["price"] = a.priceCents ? nlohmann::ordered_json(static_cast<double>(*a.priceCents) / 100) : nullptr;
      item["verdict"] = VerdictKeyOf(a.verdict);
      item["http_status"] = a.httpStatus;
      item["message"] = a.message;
      list.push_back(std::move(item));
    }
    // Texts that are not valid UTF-8 are replaced rather than ending the dump.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  if (format == "csv") out = "time,id,name,price,verdict,message\r\n";
  for (const history::StoredApplication& a : rows) {
    const std::string time = LocalTime(a.sentAtMs, "%Y-%m-%d %H:%M:%S");
    if (format == "csv") {
      out += time + "," + CsvCell(PrintableText(a.activityId)) + "," + CsvCell(PrintableText(a.name)) + "," +
             PriceText(a.priceCents) + "," + VerdictKeyOf(a.verdict) + "," + CsvCell(PrintableText(a.message)) + "\r\n";
    } else {
      const std::string price = a.priceCents ? "¥" + PriceText(a.priceCents) : "-";
      out += time + "  " + PrintableText(a.activityId) + "  " + PrintableText(a.name) + "  " + price + "  " +
             VerdictWordOf(a.verdict) + "  " + PrintableText(a.message) + "\n";
    }
  }
  return out;
}

}  // namespace

int RunHistoryCommand(CliRun& run) {
  const int days = run.options.days > 0 ? run.options.days : kDefaultHistoryDays;
  std::vector<history::StoredApplication> rows;
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  if (reading.store) {
    history::ApplicationQuery query;
    query.sinceMs = ShopToday(run.context).toMs - days * kDayMs;
    query.limit = -1;  // every row of the days asked for
    rows = reading.store->Applications(query);
  }
  // Rows cut short by a damaged page are not passed off as the whole history.
  if (const std::string failure = ReadFailure(reading); !failure.empty()) {
    SayError(UnreadableHistoryLine(run.folder, failure));
    return kExitFailure;
  }
  return DeliverCommandOutput(run.options.output, HistoryText(rows, run.options.format));
}

int RunStatsCommand(CliRun& run) {
  const int days = run.options.days > 0 ? run.options.days : kDefaultStatsDays;
  const DayBounds today = ShopToday(run.context);
  const int64_t from = today.fromMs - (days - 1) * kDayMs;
  std::vector<history::DayFigures> figures;
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  if (reading.store) figures = reading.store->DailyFigures(from, today.toMs, Zone(run));
  if (const std::string failure = ReadFailure(reading); !failure.empty()) {
    SayError(UnreadableHistoryLine(run.folder, failure));
    return kExitFailure;
  }
  const bool csv = run.options.format == "csv";
  std::ostringstream out;
  const auto row = [&](const std::string& date, const std::string& sent, const std::string& successes,
                       const std::string& refused, const std::string& throttled, const std::string& cap,
                       const std::string& passes, const std::string& noAnswer) {
    if (csv) {
      out << date << ',' << sent << ',' << successes << ',' << refused << ',' << throttled << ',' << cap << ','
          << passes << ',' << noAnswer << "\r\n";
      return;
    }
    out << std::left << std::setw(12) << date << std::right << std::setw(6) << sent << std::setw(11) << successes
        << std::setw(9) << refused << std::setw(11) << throttled << std::setw(7) << cap << std::setw(8) << passes
        << std::setw(11) << noAnswer << "\n";
  };
  // The last column came later: readers of the CSV that count from the left keep working.
  row("date", "sent", "successes", "refused", "throttled", "cap", "passes", "no-answer");
  size_t next = 0;  // figures are newest first, as the lines are
  for (int64_t day = today.fromMs; day >= from; day -= kDayMs) {
    history::DayFigures f;
    if (next < figures.size() && figures[next].dayStartMs == day) f = figures[next++];
    const std::string cap = f.capMetAtMs ? LocalTime(*f.capMetAtMs, "%H:%M") : (csv ? "" : "-");
    const auto n = [](int v) { return std::to_string(v); };
    row(ShopDayText(static_cast<std::time_t>(day / 1000), Zone(run)), n(f.sent), n(f.successes), n(f.refused),
        n(f.throttled), cap, n(f.passes), n(f.noAnswer));
  }
  return DeliverCommandOutput("", out.str());
}

bool CapMetToday(CliRun& run) {
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  const DayBounds today = ShopToday(run.context);
  return reading.store && reading.store->CapMetBetween(today.fromMs, today.toMs).has_value();
}

std::string HistoryStatusText(CliRun& run, std::string* failure) {
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  if (!reading.store) {
    *failure = reading.error;
    return "";
  }
  history::HistoryStore* store = reading.store.get();
  std::string limitText = run.context.Settings().ReadSetting("user", kDailyLimitKey);
  if (limitText.empty()) limitText = kDefaultDailyLimitText;
  const DayBounds today = ShopToday(run.context);
  const int successes = store->SuccessesBetween(today.fromMs, today.toMs);
  std::string line = "today (" + ShopDayText(static_cast<std::time_t>(today.fromMs / 1000), Zone(run)) +
                     "): " + std::to_string(successes) + "/" + (limitText == "0" ? "no limit" : PrintableText(GbkToUtf8(limitText))) +
                     " successful applications";
  if (const std::optional<int64_t> cap = store->CapMetBetween(today.fromMs, today.toMs)) {
    line += ", the shop's cap met at " + LocalTime(*cap, "%H:%M");
  }
  std::string text = line + "\n";
  if (const std::optional<history::StoredPass> last = store->LastPass()) {
    text += "last pass " + LocalTime(last->endedAtMs.value_or(last->startedAtMs), "%Y-%m-%d %H:%M") + ": " +
            PrintableText(last->reportLine) + "\n";
  }
  *failure = ReadFailure(reading);
  return failure->empty() ? text : "";
}

}  // namespace bexol::cli
