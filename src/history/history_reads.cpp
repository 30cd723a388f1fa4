// The reading side of the store: what the workflow asks before a pass, and the pages of the views.
#include <algorithm>

#include "history/history_store.h"

namespace bexol::history {
namespace {

// A bound parameter cannot stand for a column in ORDER BY, so the name goes into the SQL text
// itself; taking it from this fixed list keeps caller text out of the statement.
const char* ColumnName(ApplicationColumn column) {
  switch (column) {
    case ApplicationColumn::SentAt:
      return "sent_at_ms";
    case ApplicationColumn::ActivityId:
      return "activity_id";
    case ApplicationColumn::Name:
      return "name";
    case ApplicationColumn::Price:
      return "price_cents";
    case ApplicationColumn::Units:
      return "units";
    case ApplicationColumn::EndsAt:
      return "ends_at_ms";
    case ApplicationColumn::Verdict:
      return "verdict";
    case ApplicationColumn::Message:
      return "message";
  }
  return "sent_at_ms";
}

// The WHERE clause of a verdict, a start, a name text and a last id; its parameters are ?1,
// ?2, ?5 and ?6.
std::string Where(std::optional<HistoryVerdict> verdict, std::optional<int64_t> sinceMs,
                  const std::string& nameContains = {}, std::optional<int64_t> upToId = std::nullopt,
                  bool onlyWon = false) {
  // The constant true condition lets each filter be added with AND, whichever of them comes first.
  std::string where = " WHERE 1";
  if (onlyWon) where += " AND activity_id IN (SELECT activity_id FROM wins)";
  if (verdict) where += " AND verdict = ?1";
  if (sinceMs) where += " AND sent_at_ms >= ?2";
  if (!nameContains.empty()) where += " AND name LIKE ?5 ESCAPE '\\'";
  if (upToId) where += " AND id <= ?6";
  return where;
}

// "%text%" with LIKE's own characters taken as themselves.
std::string LikePattern(const std::string& text) {
  // The text 5%_a becomes %5\%\_a%; the backslash works only because Where names it in its ESCAPE
  // clause.
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// Binds under the same conditions by which Where adds its parameters, so the two must change
// together. Numbers 3 and 4 are left to the LIMIT and OFFSET of Applications, and onlyWon needs no
// value.
void BindWhere(SqliteStatement& s, std::optional<HistoryVerdict> verdict, std::optional<int64_t> sinceMs,
               const std::string& nameContains = {}, std::optional<int64_t> upToId = std::nullopt) {
  if (verdict) s.Bind(1, static_cast<int64_t>(*verdict));
  if (sinceMs) s.Bind(2, *sinceMs);
  if (!nameContains.empty()) s.Bind(5, LikePattern(nameContains));
  if (upToId) s.Bind(6, *upToId);
}

// Text columns are sorted with the natural collation; the others hold integers and sort as numbers
// already.
bool IsText(ApplicationColumn column) {
  return column == ApplicationColumn::ActivityId || column == ApplicationColumn::Name ||
         column == ApplicationColumn::Message;
}

}  // namespace

// Looks up each id in turn with one prepared statement under one lock. An id missing from the
// result has no usable state; a repeated id is simply looked up again, and emplace keeps its first
// entry.
std::unordered_map<std::string, KnownState> HistoryStore::KnownStates(const std::vector<std::string>& ids) {
  std::unordered_map<std::string, KnownState> states;
  std::lock_guard lock(mutex_);
  SqliteStatement lookup(db_, "SELECT state FROM known WHERE activity_id = ?");
  if (!lookup.Ok()) return states;
  for (const std::string& id : ids) {
    lookup.Bind(1, id);
    if (lookup.Step() == SQLITE_ROW) {
      const int64_t state = lookup.Integer(0);
      // The number is checked before the cast, so only these two states reach the caller.
      if (state == 1 || state == 2) states.emplace(id, static_cast<KnownState>(state));
    }
    // A stepped statement must be reset before SQLite accepts a new binding.
    lookup.Reset();
  }
  return states;
}

// The start is included and the end is not, so back-to-back spans count an application on their
// border once.
int HistoryStore::SuccessesBetween(int64_t fromMs, int64_t toMs) {
  std::lock_guard lock(mutex_);
  SqliteStatement count(db_, "SELECT count(*) FROM applications WHERE sent_at_ms >= ? AND sent_at_ms < ? AND verdict = 0");
  count.Bind(1, fromMs);
  count.Bind(2, toMs);
  if (count.Step() != SQLITE_ROW) {
    Fail("");
    return 0;
  }
  return static_cast<int>(count.Integer(0));
}

std::optional<int64_t> HistoryStore::CapMetBetween(int64_t fromMs, int64_t toMs) {
  std::lock_guard lock(mutex_);
  // min() without GROUP BY yields one row even when nothing matches, holding NULL then. Any other
  // step result is therefore a failure, not an empty span.
  SqliteStatement first(db_, "SELECT min(sent_at_ms) FROM applications WHERE sent_at_ms >= ? AND sent_at_ms < ? AND verdict = 3");
  first.Bind(1, fromMs);
  first.Bind(2, toMs);
  if (first.Step() != SQLITE_ROW) {
    Fail("");
    return std::nullopt;
  }
  return first.OptionalInteger(0);
}

// Reads by position, so the numbers must follow the column order of the SELECT in Applications.
void ReadApplicationRow(const SqliteStatement& row, StoredApplication& a) {
  a.rowId = row.Integer(0);
  a.activityId = row.Text(1);
  a.name = row.Text(2);
  a.priceCents = row.OptionalInteger(3);
  a.units = row.OptionalInteger(4);
  a.endsAtMs = row.OptionalInteger(5);
  a.sentAtMs = row.Integer(6);
  a.httpStatus = static_cast<int>(row.Integer(7));
  a.verdict = static_cast<HistoryVerdict>(row.Integer(8));
  a.message = row.Text(9);
  a.won = row.Integer(10) != 0;
}

std::vector<StoredApplication> HistoryStore::Applications(const ApplicationQuery& q) {
  std::vector<StoredApplication> rows;
  // Reading from the end turns the order round. For an ascending view with fromEnd, limit 10 and
  // offset 0, the query runs DESC and takes the last ten rows, which are reversed below into
  // ascending order.
  const char* direction = q.descending != q.fromEnd ? " DESC" : " ASC";
  const std::string collate = IsText(q.sortBy) ? std::string(" COLLATE ") + kNaturalCollation : "";
  // The id breaks ties in the same direction, so rows with equal sort values keep one fixed order
  // and do not move between pages.
  const std::string sql =
      "SELECT id, activity_id, name, price_cents, units, ends_at_ms, sent_at_ms, http_status, verdict, message, "
      "activity_id IN (SELECT activity_id FROM wins) FROM applications" +
      Where(q.verdict, q.sinceMs, q.nameContains, q.upToId, q.onlyWon) + " ORDER BY " + ColumnName(q.sortBy) + collate +
      direction + ", id" + direction + " LIMIT ?3 OFFSET ?4";
  std::lock_guard lock(mutex_);
  SqliteStatement select(db_, sql);
  BindWhere(select, q.verdict, q.sinceMs, q.nameContains, q.upToId);
  select.Bind(3, q.limit);
  select.Bind(4, q.offset);
  int step = SQLITE_DONE;
  while ((step = select.Step()) == SQLITE_ROW) {
    StoredApplication a;
    ReadApplicationRow(select, a);
    rows.push_back(std::move(a));
  }
  if (step != SQLITE_DONE) Fail("");  // a damaged page: the rows read so far, and the reason
  if (q.fromEnd) std::reverse(rows.begin(), rows.end());
  return rows;
}

// Applies the same filters as Applications but ignores limit, offset and order, so it gives the
// total the pages are cut from.
int64_t HistoryStore::CountApplications(const ApplicationQuery& q) {
  std::lock_guard lock(mutex_);
  SqliteStatement count(db_,
                        "SELECT count(*) FROM applications" +
                                 Where(q.verdict, q.sinceMs, q.nameContains, q.upToId, q.onlyWon));
  BindWhere(count, q.verdict, q.sinceMs, q.nameContains, q.upToId);
  return count.Step() == SQLITE_ROW ? count.Integer(0) : 0;
}

// SQLite changes this number when another connection commits to the file, not for commits made
// through this one.
std::optional<int64_t> HistoryStore::DataVersion() {
  std::lock_guard lock(mutex_);
  return db_.QueryInteger("PRAGMA data_version");
}

// An empty table gives 0. Passed as upToId, the value keeps rows added afterwards out of the pages
// being read.
int64_t HistoryStore::LastApplicationId() {
  std::lock_guard lock(mutex_);
  return db_.QueryInteger("SELECT coalesce(max(id), 0) FROM applications").value_or(0);
}

// Compares runs of digits as numbers and everything else byte by byte. "item9" comes before
// "item10", because a run of one digit is shorter than a run of two. Runs are never converted to
// integers, so their length cannot overflow anything.
int NaturalCompare(std::string_view a, std::string_view b) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Leading zeros aside, the longer run is the larger number; equal lengths compare digit by digit.
      size_t si = i, sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      size_t ei = si, ej = sj;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); c != 0) return c < 0 ? -1 : 1;
      // Both sides jump past their whole runs, which may differ in length through leading zeros.
      i = ei;
      j = ej;
      continue;
    }
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  // One text ran out while all before it was equal: the shorter comes first.
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Equal as numbers ("007" and "7"): the bytes decide, so the order stays total.
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

// PassOf reads these by position; a change of order here needs the same change there.
constexpr const char* kPassColumns = "id, started_at_ms, ended_at_ms, end_reason, mode, front_end, report_line";

StoredPass PassOf(const SqliteStatement& row) {
  StoredPass p;
  p.id = row.Integer(0);
  p.startedAtMs = row.Integer(1);
  p.endedAtMs = row.OptionalInteger(2);
  p.endWord = row.Text(3);
  p.mode = row.Text(4);
  p.frontEnd = row.Text(5);
  p.reportLine = row.Text(6);
  return p;
}

}  // namespace

std::optional<StoredPass> HistoryStore::LastPass() {
  std::lock_guard lock(mutex_);
  SqliteStatement last(db_, std::string("SELECT ") + kPassColumns +
                                " FROM passes WHERE ended_at_ms IS NOT NULL ORDER BY ended_at_ms DESC, id DESC LIMIT 1");
  // SQLITE_DONE only means that no pass has ended yet, so it sets no error.
  if (const int step = last.Step(); step != SQLITE_ROW) {
    if (step != SQLITE_DONE) Fail("");
    return std::nullopt;
  }
  return PassOf(last);
}

// Newest start first, including a pass still running, whose end is NULL; LastPass leaves such a
// pass out. When a step fails, the passes read so far are returned.
std::vector<StoredPass> HistoryStore::Passes(int64_t limit) {
  std::lock_guard lock(mutex_);
  SqliteStatement recent(db_, std::string("SELECT ") + kPassColumns +
                                  " FROM passes ORDER BY started_at_ms DESC, id DESC LIMIT ?");
  recent.Bind(1, limit);
  std::vector<StoredPass> passes;
  int step = SQLITE_DONE;
  while ((step = recent.Step()) == SQLITE_ROW) passes.push_back(PassOf(recent));
  if (step != SQLITE_DONE) Fail("");
  return passes;
}

// Gives 0 both for a file that took no step and when the version cannot be read.
int HistoryStore::SchemaVersion() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(db_.QueryInteger("PRAGMA user_version").value_or(0));
}

}  // namespace bexol::history
