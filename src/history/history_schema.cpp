#include "history/history_schema.h"

#include "history/sqlite_db.h"

namespace bexol::history {
namespace {

// Version 1: applications, passes and what is known of each activity id. Times are UTC
// milliseconds, texts UTF-8, prices in cents; verdict and state are the numbers of
// HistoryVerdict and KnownState.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE passes (
  id INTEGER PRIMARY KEY,
  started_at_ms INTEGER NOT NULL,
  ended_at_ms INTEGER,
  collected INTEGER, kept INTEGER, already_applied INTEGER, applied INTEGER,
  refused INTEGER, throttled INTEGER, skipped_known INTEGER,
  end_reason TEXT, mode TEXT, front_end TEXT, report_line TEXT
);
CREATE INDEX passes_started ON passes (started_at_ms);
CREATE TABLE applications (
  id INTEGER PRIMARY KEY,
  pass_id INTEGER REFERENCES passes (id) ON DELETE SET NULL,
  activity_id TEXT NOT NULL,
  name TEXT NOT NULL,
  price_cents INTEGER,
  units INTEGER,
  ends_at_ms INTEGER,
  sent_at_ms INTEGER NOT NULL,
  http_status INTEGER NOT NULL,
  verdict INTEGER NOT NULL,
  message TEXT NOT NULL
);
CREATE INDEX applications_sent ON applications (sent_at_ms);
CREATE TABLE known (
  activity_id TEXT PRIMARY KEY,
  state INTEGER NOT NULL,
  first_seen_ms INTEGER NOT NULL,
  last_seen_ms INTEGER NOT NULL
) WITHOUT ROWID;
)sql";

// Version 2: the trials the user won, and the readings of the trial list that found them
// (one row per reading that went through, so a later process knows when the list was read).
constexpr std::string_view kVersion2 = R"sql(
CREATE TABLE wins (
  activity_id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  price_cents INTEGER,
  units INTEGER,
  ends_at_ms INTEGER,
  first_seen_ms INTEGER NOT NULL,
  told_at_ms INTEGER
) WITHOUT ROWID;
CREATE INDEX wins_first_seen ON wins (first_seen_ms);
CREATE TABLE win_readings (
  id INTEGER PRIMARY KEY,
  started_at_ms INTEGER NOT NULL,
  ended_at_ms INTEGER
);
CREATE INDEX win_readings_started ON win_readings (started_at_ms);
)sql";

// Version 3: the logins that went through, so a lost login followed by a login is known
// to be mended (account in UTF-8, front_end "window" or "console").
constexpr std::string_view kVersion3 = R"sql(
CREATE TABLE logins (
  id INTEGER PRIMARY KEY,
  at_ms INTEGER NOT NULL,
  account TEXT NOT NULL,
  front_end TEXT NOT NULL
);
CREATE INDEX logins_at ON logins (at_ms);
)sql";

// Version 4: a win's deadline to claim it, as its state on the list said, and when a reading
// first saw it claimed (it then leaves the wins waiting to be claimed).
constexpr std::string_view kVersion4 = R"sql(
ALTER TABLE wins ADD COLUMN claim_by_ms INTEGER;
ALTER TABLE wins ADD COLUMN claimed_at_ms INTEGER;
)sql";

// Version 5: the last ended pass, which every view of a profile shows, found without a scan.
constexpr std::string_view kVersion5 = R"sql(
CREATE INDEX passes_ended ON passes (ended_at_ms, id);
)sql";

}  // namespace

const std::vector<Migration>& HistoryMigrations() {
  static const std::vector<Migration> steps = {{1, kVersion1}, {2, kVersion2}, {3, kVersion3}, {4, kVersion4},
                                                {5, kVersion5}};
  return steps;
}

bool Migrate(SqliteDb& db, const std::vector<Migration>& steps, std::string* error) {
  WriteTransaction transaction(db);
  if (!transaction.Began()) {
    if (error) *error = db.Message();
    return false;
  }
  const std::optional<int64_t> current = db.QueryInteger("PRAGMA user_version");
  if (!current) {
    if (error) *error = db.Message();
    return false;
  }
  int reached = static_cast<int>(*current);
  for (const Migration& step : steps) {
    if (step.version <= reached) continue;
    if (!db.Exec(step.sql, error)) return false;
    reached = step.version;
  }
  if (reached == *current) return true;  // nothing to take: the transaction rolls back empty
  if (!db.Exec("PRAGMA user_version = " + std::to_string(reached), error)) return false;
  return transaction.Commit(error);
}

}  // namespace bexol::history
