// The period summaries every front end shows: one query per table, grouped by verdict (and
// by day), so a view of 30 days costs three statements whatever the file's size.
#include <functional>

#include "history/history_store.h"

namespace bexol::history {
namespace {

// The SQL text in Fill spells this number out, so the two must change together; otherwise rows
// fall into other buckets than the days DailySummaries builds.
constexpr int64_t kDayMs = 86400000;

// Groups of `sql` (bound: ?1 from, ?2 to, ?3 the zone's ms when daily) fed to `take` row by row.
void EachRow(SqliteDb& db, const std::string& sql, int64_t fromMs, int64_t toMs, bool daily, int64_t zoneMs,
             const std::function<void(SqliteStatement&)>& take) {
  SqliteStatement query(db, sql);
  if (!query.Ok()) return;
  query.Bind(1, fromMs);
  query.Bind(2, toMs);
  // Only the daily bucket expression holds ?3; binding it for a whole span would be a bind to a
  // parameter the statement lacks.
  if (daily) query.Bind(3, zoneMs);
  while (query.Step() == SQLITE_ROW) take(query);
}

// `daily`: one bucket per day of the zone; otherwise one for the whole span.
void Fill(SqliteDb& db, int64_t fromMs, int64_t toMs, int64_t zoneMs, bool daily,
          const std::function<PeriodSummary*(int64_t)>& at) {
  const auto bucket = [daily](const std::string& column) {
    return daily ? "(" + column + " + ?3) / 86400000 AS bucket" : std::string("0 AS bucket");
  };
  // A bucket has at most one group per verdict. A span without rows yields no group at all, so the
  // callback never runs and the summary keeps its initial figures.
  EachRow(db,
          "SELECT " + bucket("sent_at_ms") + ", verdict, count(*), min(sent_at_ms) FROM applications "
          "WHERE sent_at_ms >= ?1 AND sent_at_ms < ?2 GROUP BY bucket, verdict",
          fromMs, toMs, daily, zoneMs, [&](SqliteStatement& row) {
            PeriodSummary* s = at(row.Integer(0));
            if (s == nullptr) return;
            s->AddVerdict(row.Integer(1), static_cast<int>(row.Integer(2)));
            // The group's min(sent_at_ms) is the first DailyCap answer of the bucket, so a plain
            // assignment is enough.
            if (row.Integer(1) == static_cast<int64_t>(HistoryVerdict::DailyCap)) s->capMetAtMs = row.Integer(3);
          });
  EachRow(db,
          "SELECT " + bucket("first_seen_ms") + ", count(*) FROM wins WHERE first_seen_ms >= ?1 AND first_seen_ms < ?2 "
          "GROUP BY bucket",
          fromMs, toMs, daily, zoneMs, [&](SqliteStatement& row) {
            if (PeriodSummary* s = at(row.Integer(0))) s->wins += static_cast<int>(row.Integer(1));
          });
  EachRow(db,
          "SELECT " + bucket("started_at_ms") + ", count(*) FROM passes WHERE started_at_ms >= ?1 AND started_at_ms < ?2 "
          "GROUP BY bucket",
          fromMs, toMs, daily, zoneMs, [&](SqliteStatement& row) {
            if (PeriodSummary* s = at(row.Integer(0))) s->passes += static_cast<int>(row.Integer(1));
          });
}

}  // namespace

PeriodSummary HistoryStore::Summary(int64_t fromMs, int64_t toMs) {
  PeriodSummary summary;
  summary.fromMs = fromMs;
  summary.toMs = toMs;
  std::lock_guard lock(mutex_);
  // Without daily buckets each group carries bucket 0, so the callback ignores the number and
  // returns the one summary.
  Fill(db_, fromMs, toMs, 0, false, [&summary](int64_t) { return &summary; });
  return summary;
}

std::vector<PeriodSummary> HistoryStore::DailySummaries(int64_t fromMs, int64_t toMs, int zoneOffsetSeconds) {
  const int64_t zoneMs = int64_t{zoneOffsetSeconds} * 1000;
  // Rounds down, where C++ division rounds toward zero: a shifted time of -1 gives (-1 - 86400000
  // + 1) / 86400000 = -1, the day before day 0.
  const auto dayOf = [zoneMs](int64_t ms) {
    const int64_t shifted = ms + zoneMs;
    return shifted >= 0 ? shifted / kDayMs : (shifted - kDayMs + 1) / kDayMs;
  };
  std::vector<PeriodSummary> days;
  if (toMs <= fromMs) return days;
  const int64_t first = dayOf(fromMs);
  // The end is exclusive, hence toMs - 1: a span that ends exactly at midnight adds no empty day
  // after it.
  for (int64_t day = first; day <= dayOf(toMs - 1); ++day) {
    PeriodSummary d;
    // Back from zone days to UTC: 28800 s east, day 1 starts at 86400000 - 28800000 = 57600000.
    // The outer entries show whole days, though Fill counts only rows inside [fromMs, toMs).
    d.fromMs = day * kDayMs - zoneMs;
    d.toMs = d.fromMs + kDayMs;
    days.push_back(d);
  }
  std::lock_guard lock(mutex_);
  Fill(db_, fromMs, toMs, zoneMs, true, [&days, first](int64_t day) -> PeriodSummary* {
    // The days were pushed without gaps, so day - first is the position in the vector; nullptr for
    // a day outside it makes Fill skip the row.
    const int64_t index = day - first;
    return index >= 0 && index < static_cast<int64_t>(days.size()) ? &days[static_cast<size_t>(index)] : nullptr;
  });
  return days;
}

}  // namespace bexol::history
