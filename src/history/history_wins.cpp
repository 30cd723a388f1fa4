// The wins of a folder and the readings of the trial list that found them.
#include "history/history_store.h"
#include "text/convert.h"

namespace bexol::history {
namespace {

// WinOf reads these columns by position, so a change of order or a new column here must be matched
// there.
constexpr const char* kWinColumns =
    "activity_id, name, price_cents, units, ends_at_ms, first_seen_ms, told_at_ms, claim_by_ms, claimed_at_ms";

// Names are stored as UTF-8 and handed out as GBK, the reverse of what FinishWinReading does. The
// optional fields keep NULL apart from 0, so "not told" or "no deadline" survives the trip.
WonTrial WinOf(const SqliteStatement& row) {
  WonTrial win;
  win.activityId = row.Text(0);
  win.name = Utf8ToGbk(row.Text(1));
  win.priceCents = row.OptionalInteger(2);
  if (const std::optional<int64_t> units = row.OptionalInteger(3)) win.units = static_cast<int>(*units);
  win.endsAtMs = row.OptionalInteger(4);
  win.firstSeenMs = row.Integer(5);
  win.toldAtMs = row.OptionalInteger(6);
  win.claimByMs = row.OptionalInteger(7);
  win.claimedAtMs = row.OptionalInteger(8);
  return win;
}

// Every row of a wins query into `wins`; false when the reading failed before the end.
bool ReadWinRows(SqliteStatement& query, std::vector<WonTrial>& wins) {
  int step = SQLITE_DONE;
  while ((step = query.Step()) == SQLITE_ROW) wins.push_back(WinOf(query));
  // A statement that failed to prepare also ends here as false, since its Step returns
  // SQLITE_MISUSE. Rows read before a fault stay in `wins`; the caller decides whether to use
  // them.
  return step == SQLITE_DONE;
}

}  // namespace

// Claims the right to read the trial list by inserting a started row. False means either a recent
// reading or a fault; `readingId` is to be used only on true, because it is set before the commit.
// The claimed id goes to FinishWinReading, which stamps or deletes the row.
bool HistoryStore::ClaimWinReading(int64_t nowMs, int64_t gapMs, int64_t* readingId) {
  std::lock_guard lock(mutex_);
  // The look and the claim in one write transaction: two processes cannot both claim.
  WriteTransaction transaction(db_);
  // Each early return below leaves the rollback to the transaction's destructor. The statements
  // are declared after the transaction, so they are finalized before that rollback runs.
  if (!transaction.Began()) return Fail("");
  // Recent on either side: a clock set back a little still sees the reading it made, while
  // one stamped by a clock that ran far ahead is stale and blocks nothing until its date.
  SqliteStatement recent(db_, "SELECT count(*) FROM win_readings WHERE started_at_ms > ? AND started_at_ms < ?");
  // Both bounds are exclusive. With now 10000000 and a gap of 3600000, starts from 6400001 to
  // 13599999 block a new claim, while one exactly a gap old does not.
  recent.Bind(1, nowMs - gapMs);
  recent.Bind(2, nowMs + gapMs);
  if (!recent.Ok() || recent.Step() != SQLITE_ROW) return Fail("");
  // A refusal, not a fault, so it does not go through Fail. Unfinished readings count too: a claim
  // whose process died holds others off until the gap has passed.
  if (recent.Integer(0) > 0) return false;
  SqliteStatement insert(db_, "INSERT INTO win_readings (started_at_ms) VALUES (?)");
  insert.Bind(1, nowMs);
  if (!insert.Run()) return Fail("");
  *readingId = sqlite3_last_insert_rowid(db_.Handle());
  std::string error;
  return transaction.Commit(&error) || Fail(error);
}

// Closes a claimed reading and stores its wins in one transaction, so an end stamp is never
// committed without the wins found. The wins are stored even when the reading does not count.
bool HistoryStore::FinishWinReading(int64_t readingId, bool counts, const std::vector<WonTrial>& wins, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (!transaction.Began()) return Fail("");
  // Deleting the claim lets the next ClaimWinReading go ahead without waiting for the gap, and
  // keeps this reading out of LastWinReadingMs.
  if (!counts) {
    SqliteStatement undo(db_, "DELETE FROM win_readings WHERE id = ?");
    undo.Bind(1, readingId);
    if (!undo.Run()) return Fail("");
  } else {
    SqliteStatement end(db_, "UPDATE win_readings SET ended_at_ms = ? WHERE id = ?");
    end.Bind(1, nowMs);
    end.Bind(2, readingId);
    if (!end.Run()) return Fail("");
  }
  // A win seen before keeps its first sight, told time and deadline (a count of days runs
  // from the first sight); its name and price follow the list; once claimed it stays claimed.
  SqliteStatement keep(db_,
                       "INSERT INTO wins (activity_id, name, price_cents, units, ends_at_ms, first_seen_ms, claim_by_ms, "
                       "claimed_at_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (activity_id) DO UPDATE SET "
                       "name = CASE WHEN excluded.name = '' THEN wins.name ELSE excluded.name END, "
                       "price_cents = coalesce(excluded.price_cents, wins.price_cents), "
                       "units = coalesce(excluded.units, wins.units), "
                       "ends_at_ms = coalesce(excluded.ends_at_ms, wins.ends_at_ms), "
                       "claim_by_ms = coalesce(wins.claim_by_ms, excluded.claim_by_ms), "
                       "claimed_at_ms = coalesce(wins.claimed_at_ms, excluded.claimed_at_ms)");
  // The order inside each coalesce decides who prevails. A stored price of 1990 becomes 2500 if
  // the list says 2500 and stays 1990 if it has none; a stored deadline stays whatever the list
  // says. An id listed twice is merged by the same rules.
  for (const WonTrial& win : wins) {
    keep.Bind(1, win.activityId);
    keep.Bind(2, GbkToUtf8(win.name));
    keep.Bind(3, win.priceCents);
    keep.Bind(4, win.units ? std::optional<int64_t>(*win.units) : std::optional<int64_t>());
    keep.Bind(5, win.endsAtMs);
    // Matters only for a new row, because the conflict branch leaves first_seen_ms alone. A time
    // of 0 or less counts as not given and becomes nowMs.
    keep.Bind(6, win.firstSeenMs > 0 ? win.firstSeenMs : nowMs);
    keep.Bind(7, win.claimByMs);
    keep.Bind(8, win.claimedAtMs);
    if (!keep.Run()) return Fail("");
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this must
    // come before the next win.
    keep.Reset();
  }
  std::string error;
  return transaction.Commit(&error) || Fail(error);
}

std::vector<WonTrial> HistoryStore::UntoldWins() {
  std::lock_guard lock(mutex_);
  SqliteStatement untold(db_, std::string("SELECT ") + kWinColumns +
                                  " FROM wins WHERE told_at_ms IS NULL ORDER BY first_seen_ms, activity_id");
  std::vector<WonTrial> wins;
  // All or nothing: after a fault the rows already read are dropped, unlike in UnclaimedWins and
  // Wins, which return what they have.
  if (!ReadWinRows(untold, wins)) {
    Fail("");
    return {};
  }
  return wins;
}

bool HistoryStore::MarkWinsTold(const std::vector<std::string>& activityIds, int64_t nowMs) {
  return StampWins("told_at_ms", activityIds, nowMs);
}

bool HistoryStore::MarkWinsClaimed(const std::vector<std::string>& activityIds, int64_t nowMs) {
  return StampWins("claimed_at_ms", activityIds, nowMs);
}

// `column` is one of the two stamps above, never outside text.
bool HistoryStore::StampWins(const char* column, const std::vector<std::string>& activityIds, int64_t nowMs) {
  if (activityIds.empty()) return true;
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (!transaction.Began()) return Fail("");
  // An SQL parameter cannot stand for a column name, so the name is joined into the text. The IS
  // NULL test keeps the first stamp: a win stamped at 1000 and marked again at 2000 stays at 1000.
  // An unknown id changes no row and is no error.
  const std::string stamp(column);
  SqliteStatement mark(db_, "UPDATE wins SET " + stamp + " = ? WHERE activity_id = ? AND " + stamp + " IS NULL");
  for (const std::string& id : activityIds) {
    mark.Bind(1, nowMs);
    mark.Bind(2, id);
    if (!mark.Run()) return Fail("");
    mark.Reset();
  }
  std::string error;
  return transaction.Commit(&error) || Fail(error);
}

bool HistoryStore::NameApplications(const std::vector<std::pair<std::string, std::string>>& idsAndNames) {
  if (idsAndNames.empty()) return true;
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (!transaction.Began()) return Fail("");
  SqliteStatement name(db_, "UPDATE applications SET name = ? WHERE activity_id = ? AND name = ''");
  for (const auto& [id, gbkName] : idsAndNames) {
    // Skipped before anything is bound, so the statement needs no reset here. An empty name would
    // leave the applications as nameless as before.
    if (id.empty() || gbkName.empty()) continue;
    name.Bind(1, GbkToUtf8(gbkName));
    name.Bind(2, id);
    if (!name.Run()) return Fail("");
    name.Reset();
  }
  std::string error;
  return transaction.Commit(&error) || Fail(error);
}

std::vector<WonTrial> HistoryStore::UnclaimedWins(int64_t nowMs) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_, std::string("SELECT ") + kWinColumns +
                                 " FROM wins WHERE claimed_at_ms IS NULL AND (claim_by_ms IS NULL OR claim_by_ms > ?) "
                                 "ORDER BY first_seen_ms, activity_id");
  // The comparison is strict: a win whose deadline equals nowMs is already past and left out.
  query.Bind(1, nowMs);
  std::vector<WonTrial> wins;
  if (!ReadWinRows(query, wins)) Fail("");
  return wins;
}

std::optional<int64_t> HistoryStore::LastWinReadingMs() {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_, "SELECT max(ended_at_ms) FROM win_readings");
  // max() without GROUP BY gives one row even for an empty table, so a missing row is a fault.
  // Readings claimed but not ended hold NULL, which max() ignores; if there are no others the
  // result is NULL, returned as none.
  if (query.Step() != SQLITE_ROW) {
    Fail("");
    return std::nullopt;
  }
  return query.OptionalInteger(0);
}

std::vector<WonTrial> HistoryStore::Wins(std::optional<int64_t> sinceMs) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_, std::string("SELECT ") + kWinColumns +
                                 " FROM wins WHERE first_seen_ms >= ? ORDER BY first_seen_ms DESC, activity_id");
  // The lowest possible bound lets one statement serve both cases, with and without a start.
  query.Bind(1, sinceMs.value_or(INT64_MIN));
  std::vector<WonTrial> wins;
  if (!ReadWinRows(query, wins)) Fail("");
  return wins;
}

}  // namespace bexol::history
