// The read-only commands over the profile's application history: history, stats, and the
// history's lines of status. They take no lock and read beside a running pass. Every count
// is a PeriodSummary's parts, every day the shop's day, every time in the shop's zone.
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/cli_run.h"
#include "cli/command_output.h"
#include "cli/console_text.h"
#include "cli/history_reading.h"
#include "cli/printable_text.h"
#include "context/period_summary.h"
#include "desk/table_csv.h"
#include "history/history_store.h"
#include "text/convert.h"
#include "trial/day_budget.h"
#include "trial/history_hooks.h"
#include "trial/loop_schedule.h"
#include "trial/wins.h"

namespace bexol::cli {
namespace {

// Steps between shop days are flat 24-hour steps, which fits Zone giving one fixed offset for the
// whole range.
constexpr int64_t kDayMs = 86400000;
constexpr int kDefaultHistoryDays = 30;
constexpr int kDefaultStatsDays = 14;
// Both history and stats print this in the text form only, so a program reading JSON or CSV never
// meets it.
constexpr const char* kNothing = "暂无记录\n";
constexpr const char* kYuan = "￥";
// The text form's fixed columns: rows go out as they are read, so widths cannot wait for the last.
constexpr int kTimeCells = 16;
constexpr int kIdCells = 10;
constexpr int kPriceCells = 10;
// A Chinese character takes two cells: three of them, a space and two more make 6 + 1 + 4 = 11.
constexpr int kVerdictCells = 11;  // "无回答 中选"
// Only the name is cut to its width with FitWidth; the other columns are merely padded.
constexpr int kNameCells = 36;

int Zone(CliRun& run) { return ShopZoneOffsetSeconds(run.context.Sites()); }

// The header's first line: the zone of every time shown, when it is not the local one.
std::string ZoneLine(CliRun& run) {
  // The note is worked out for the present moment, not for the times of the rows below it.
  const std::string note = ShopZoneNote(Zone(run), run.context.WallMilliseconds());
  return note.empty() ? "" : note + "\n";
}

// Keeps "not recorded" apart from a real 0: an empty value becomes JSON null.
nlohmann::ordered_json OrNull(const std::optional<int64_t>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A line of CSV in the encoding asked for.
std::string CsvLine(CliRun& run, const std::string& utf8) { return run.options.gbk ? Utf8ToGbk(utf8) : utf8; }

// One application in the form asked for.
class HistoryWriter {
 public:
  // Begin, then Row for each application, then End. The writer keeps references, so the run and
  // the output must outlive it; the zone is looked up once, not per row.
  HistoryWriter(CliRun& run, StreamedOutput& out) : run_(run), out_(out), zone_(Zone(run)) {}

  void Begin() {
    const std::string& format = run_.options.format;
    if (format == "json") {
      out_.Write("[");
    } else if (format == "csv") {
      // These twelve names must stay in the order in which Row joins its CSV fields.
      out_.Write(CsvLine(run_, "time,sent_at_ms,id,name,price,units,ends_at,verdict,won,http_status,message,url\r\n"));
    } else {
      out_.Write(ZoneLine(run_) + PadRight("时间", kTimeCells) + "  " + PadRight("编号", kIdCells) + "  " +
                 PadLeft("价格", kPriceCells) + "  " + PadRight("结果", kVerdictCells) + "  " +
                 PadRight("商品", kNameCells) + "  消息\n");
    }
  }

  // Returns whether the output still accepts writes; the caller's callback passes that on to
  // EachApplication.
  bool Row(const history::StoredApplication& a, bool won) {
    const std::string& format = run_.options.format;
    WonTrial trial;
    // WinPageUrl takes a WonTrial, so one is filled with just the id to get the page of any
    // application, won or not.
    trial.activityId = a.activityId;
    // The trial's page, when the site file names the trial site.
    const std::string url = run_.context.Sites().trial.empty() ? "" : WinPageUrl(run_.context, trial);
    if (format == "json") {
      nlohmann::ordered_json item;
      item["time"] = ShopTimeIso(a.sentAtMs, zone_);
      item["sent_at_ms"] = a.sentAtMs;
      item["id"] = a.activityId;
      item["name"] = a.name;
      // Cents become a decimal number, 1999 giving 19.99; an unknown price is null rather than 0.
      item["price"] = a.priceCents ? nlohmann::ordered_json(static_cast<double>(*a.priceCents) / 100) : nullptr;
      item["units"] = OrNull(a.units);
      item["ends_at"] = a.endsAtMs ? nlohmann::ordered_json(ShopTimeIso(*a.endsAtMs, zone_)) : nullptr;
      item["verdict"] = VerdictKeyOf(a.verdict);
      item["won"] = won;
      item["http_status"] = a.httpStatus;
      item["message"] = a.message;
      item["url"] = url.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(url);
      // Texts that are not valid UTF-8 are replaced rather than ending the dump.
      out_.Write((rows_ == 0 ? "\n  " : ",\n  ") +
                 item.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } else if (format == "csv") {
      const std::string endsAt = a.endsAtMs ? ShopTimeText(*a.endsAtMs, zone_, "%Y-%m-%d %H:%M:%S") : "";
      // Free texts go through CsvCell so that a comma or quote in a name or message cannot shift
      // the columns. PrintableText is applied first, to the raw text, before any quoting is added.
      out_.Write(CsvLine(run_, ShopTimeText(a.sentAtMs, zone_, "%Y-%m-%d %H:%M:%S") + "," +
                                   std::to_string(a.sentAtMs) + "," + CsvCell(PrintableText(a.activityId)) + "," +
                                   CsvCell(PrintableText(a.name)) + "," + PriceText(a.priceCents) + "," +
                                   (a.units ? std::to_string(*a.units) : "") + "," + endsAt + "," +
                                   VerdictKeyOf(a.verdict) + "," + (won ? "1" : "0") + "," +
                                   std::to_string(a.httpStatus) + "," + CsvCell(PrintableText(a.message)) + "," +
                                   CsvCell(url) + "\r\n"));
    } else {
      const std::string price = a.priceCents ? kYuan + PriceText(a.priceCents) : "-";
      // Winning is a flag beside the verdict, not a verdict of its own, so the two words can stand
      // together in one cell.
      const std::string verdict = std::string(VerdictWordOf(a.verdict)) + (won ? " 中选" : "");
      // With an empty message the line would end in the name column's padding, which the loop
      // below strips.
      std::string line = PadRight(ShopTimeText(a.sentAtMs, zone_, "%Y-%m-%d %H:%M"), kTimeCells) + "  " +
                         PadRight(PrintableText(a.activityId), kIdCells) + "  " + PadLeft(price, kPriceCells) + "  " +
                         PadRight(verdict, kVerdictCells) + "  " +
                         PadRight(FitWidth(PrintableText(a.name), kNameCells), kNameCells) + "  " +
                         PrintableText(a.message);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out_.Write(line + "\n");
    }
    // Counted only after the write: the JSON branch tests for 0 to leave out the comma before the
    // first row, and End tests it to tell an empty list from a filled one.
    ++rows_;
    return out_.Ok();
  }

  // Closes the JSON array, on the same line when it is empty. An empty CSV stays a lone header; an
  // empty text form gets the notice under its header.
  void End() {
    const std::string& format = run_.options.format;
    if (format == "json") {
      out_.Write(rows_ == 0 ? "]\n" : "\n]\n");
    } else if (format.empty() && rows_ == 0) {
      out_.Write(kNothing);
    }
  }

 private:
  CliRun& run_;
  StreamedOutput& out_;
  int zone_;
  int64_t rows_ = 0;
};

history::ApplicationStreamQuery HistoryQuery(CliRun& run) {
  const int days = run.options.days > 0 ? run.options.days : kDefaultHistoryDays;
  history::ApplicationStreamQuery query;
  // Counts back from the end of today, so today is one of the days: 1 starts at today's midnight,
  // and the default 30 covers today and the 29 days before it.
  query.sinceMs = ShopToday(run.context).toMs - days * kDayMs;
  query.limit = run.options.limit;
  // "won" selects by the win flag; any other word is looked up among the SummaryParts keys, the
  // same keys that name the JSON fields and CSV columns of stats.
  if (run.options.verdict == "won") {
    query.wonOnly = true;
  } else if (!run.options.verdict.empty()) {
    for (const SummaryPart& part : SummaryParts()) {
      if (run.options.verdict == part.key) query.verdict = part.verdict;
    }
  }
  return query;
}

// The days of the last `days` shop days, newest first; none (with `failure`) when unreadable.
std::vector<PeriodSummary> StatsDays(CliRun& run, int days, std::string* failure) {
  const DayBounds today = ShopToday(run.context);
  std::vector<PeriodSummary> summaries;
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  // Starts from the beginning of today, hence days - 1: the default 14 reaches back 13 days and
  // ends with today. The failure is asked for after this query, so it covers the reading as well
  // as the opening.
  if (reading.store) summaries = reading.store->DailySummaries(today.fromMs - (days - 1) * kDayMs, today.toMs, Zone(run));
  *failure = ReadFailure(reading);
  return {summaries.rbegin(), summaries.rend()};
}

// All three forms take their verdict columns from SummaryParts, so headings and numbers keep the
// same order and a new part shows up everywhere without a change here.
std::string StatsText(CliRun& run, const std::vector<PeriodSummary>& days) {
  const int zone = Zone(run);
  const auto date = [zone](const PeriodSummary& d) { return ShopDayText(static_cast<std::time_t>(d.fromMs / 1000), zone); };
  // The caller chooses the text for a day whose cap was not met: an empty CSV field, or "-" in the
  // table.
  const auto cap = [zone](const PeriodSummary& d, const char* none) {
    return d.capMetAtMs ? ShopTimeText(*d.capMetAtMs, zone, "%H:%M") : std::string(none);
  };
  const std::string& format = run.options.format;
  if (format == "json") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PeriodSummary& d : days) {
      nlohmann::ordered_json day;
      day["date"] = date(d);
      day["from_ms"] = d.fromMs;
      day["sent"] = d.sent;
      // part.count is a pointer to a member of PeriodSummary, so the key and the number come from
      // the same entry.
      for (const SummaryPart& part : SummaryParts()) day[part.key] = d.*part.count;
      day["wins"] = d.wins;
      day["cap_met_at"] = d.capMetAtMs ? nlohmann::ordered_json(ShopTimeIso(*d.capMetAtMs, zone)) : nullptr;
      day["passes"] = d.passes;
      list.push_back(std::move(day));
    }
    return list.dump(2) + "\n";
  }
  if (format == "csv") {
    std::string out = "date,sent";
    for (const SummaryPart& part : SummaryParts()) out += std::string(",") + part.key;
    out += ",wins,cap_met_at,passes\r\n";
    for (const PeriodSummary& d : days) {
      out += date(d) + "," + std::to_string(d.sent);
      for (const SummaryPart& part : SummaryParts()) out += "," + std::to_string(d.*part.count);
      out += "," + std::to_string(d.wins) + "," + cap(d, "") + "," + std::to_string(d.passes) + "\r\n";
    }
    return CsvLine(run, out);
  }
  // A quiet span is recognised by its numbers, not by an empty list, since days may be present
  // with nothing in them.
  bool any = false;
  for (const PeriodSummary& d : days) any = any || d.sent > 0 || d.passes > 0 || d.wins > 0;
  if (!any) return kNothing;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"日期", "申请"};
  for (const SummaryPart& part : SummaryParts()) header.emplace_back(part.word);
  header.insert(header.end(), {"中选", "上限时间", "运行"});
  rows.push_back(header);
  // Sums the same members the rows show. The cap time is left unset, as times of day do not add
  // up, and its cell in the last row is blank.
  PeriodSummary total;
  for (const PeriodSummary& d : days) {
    std::vector<std::string> row = {date(d), std::to_string(d.sent)};
    total.sent += d.sent;
    for (const SummaryPart& part : SummaryParts()) {
      row.push_back(std::to_string(d.*part.count));
      total.*part.count += d.*part.count;
    }
    row.insert(row.end(), {std::to_string(d.wins), cap(d, "-"), std::to_string(d.passes)});
    total.wins += d.wins;
    total.passes += d.passes;
    rows.push_back(row);
  }
  std::vector<std::string> sum = {"合计", std::to_string(total.sent)};
  for (const SummaryPart& part : SummaryParts()) sum.push_back(std::to_string(total.*part.count));
  sum.insert(sum.end(), {std::to_string(total.wins), "", std::to_string(total.passes)});
  rows.push_back(sum);
  // Numbers align right; the date and the cap time align left. The cap time is always the last
  // column but one: five parts would make 2 + 5 + 3 = 10 columns and put it at index 8. Moving the
  // trailing headings means changing this index.
  std::vector<bool> right(header.size(), true);
  right[0] = false;
  right[header.size() - 2] = false;
  return ZoneLine(run) + AlignedTable(rows, right);
}

}  // namespace

// Streams rows as they are read instead of collecting them, so a long history need not fit in
// memory. A profile without a history is no error: it gets the empty form of the chosen format.
int RunHistoryCommand(CliRun& run) {
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  if (!reading.error.empty()) {
    SayError(UnreadableHistoryLine(run.folder, reading.error));
    return kExitFailure;
  }
  // Created only once the history has opened, so a history that cannot be opened fails before any
  // header is written.
  StreamedOutput out(run.options.output);
  HistoryWriter writer(run, out);
  writer.Begin();
  bool read = true;
  if (reading.store) {
    read = reading.store->EachApplication(
        HistoryQuery(run), [&writer](const history::StoredApplication& a, bool won) { return writer.Row(a, won); });
  }
  // Rows cut short by a damaged page are not passed off as the whole history.
  if (!read) {
    SayError(UnreadableHistoryLine(run.folder, ReadFailure(reading)));
    // Leaves before End, so a JSON array cut short stays unclosed and does not parse as a complete
    // one.
    return kExitFailure;
  }
  writer.End();
  // The exit status comes from the output, so rows that could not be written fail the command even
  // though the reading went well.
  return out.Finish();
}

// Unlike history, the whole text is built before anything is delivered, so a failed read prints no
// partial table.
int RunStatsCommand(CliRun& run) {
  const int days = run.options.days > 0 ? run.options.days : kDefaultStatsDays;
  std::string failure;
  const std::vector<PeriodSummary> summaries = StatsDays(run, days, &failure);
  if (!failure.empty()) {
    SayError(UnreadableHistoryLine(run.folder, failure));
    return kExitFailure;
  }
  return DeliverCommandOutput(run.options.output, StatsText(run, summaries));
}

// False also when there is no history or it cannot be opened; the reason is not passed on.
bool CapMetToday(CliRun& run) {
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  const DayBounds today = ShopToday(run.context);
  return reading.store && reading.store->CapMetBetween(today.fromMs, today.toMs).has_value();
}

// Callers must look at failure: it is set to "" on success, and when it holds a reason the
// returned text is empty.
std::string HistoryStatusText(CliRun& run, std::string* failure) {
  const HistoryReading reading = OpenHistoryToRead(run.folder);
  if (!reading.error.empty()) {
    *failure = reading.error;
    return "";
  }
  const int zone = Zone(run);
  std::string limitText = run.context.Settings().ReadSetting("user", kDailyLimitKey);
  // An unset limit shows the default text; a limit of "0" is shown below as unlimited.
  if (limitText.empty()) limitText = kDefaultDailyLimitText;
  const DayBounds today = ShopToday(run.context);
  // Without a history these stay as they are, and the table shows zeros and no last run instead of
  // failing.
  PeriodSummary summary;
  std::optional<history::StoredPass> last;
  if (reading.store) {
    summary = reading.store->Summary(today.fromMs, today.toMs);
    last = reading.store->LastPass();
  }
  std::vector<std::vector<std::string>> rows = {{"项目", "内容"}};
  rows.push_back({"今天", ShopDayText(static_cast<std::time_t>(today.fromMs / 1000), zone)});
  // Three successes under a limit of "5" read "3 / 5". The setting is stored in GBK, so it is
  // converted before being shown.
  rows.push_back({"今日成功", std::to_string(summary.successes) + " / " +
                                  (limitText == "0" ? "不限" : PrintableText(GbkToUtf8(limitText)))});
  rows.push_back({"今日申请", SummaryLine(summary)});
  rows.push_back({"商城上限", summary.capMetAtMs ? ShopTimeText(*summary.capMetAtMs, zone, "%H:%M") + " 已达" : "未达"});
  if (last) {
    // A pass with no recorded end is shown by its start time.
    rows.push_back({"上次运行", ShopTimeText(last->endedAtMs.value_or(last->startedAtMs), zone, "%Y-%m-%d %H:%M") +
                                    "  " + PrintableText(last->reportLine)});
  } else {
    rows.push_back({"上次运行", "暂无记录"});
  }
  *failure = ReadFailure(reading);
  // The finished table is dropped if a query failed, so zeros left by a failed read are not shown
  // as today's figures.
  return failure->empty() ? ZoneLine(run) + AlignedTable(rows, {false, false}) : "";
}

}  // namespace bexol::cli
