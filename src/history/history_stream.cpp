// Applications read one at a time for the console's history: a million rows go out as they
// are read, never gathered in memory first.
#include "history/history_store.h"

namespace bexol::history {

bool HistoryStore::EachApplication(const ApplicationStreamQuery& query,
                                   const std::function<bool(const StoredApplication&, bool won)>& take) {
  std::string sql =
      "SELECT a.id, a.activity_id, a.name, a.price_cents, a.units, a.ends_at_ms, a.sent_at_ms, a.http_status, "
      "a.verdict, a.message, w.activity_id IS NOT NULL FROM applications a "
      "LEFT JOIN wins w ON w.activity_id = a.activity_id WHERE 1";
  if (query.verdict) sql += " AND a.verdict = ?1";
  if (query.sinceMs) sql += " AND a.sent_at_ms >= ?2";
  if (query.wonOnly) sql += " AND w.activity_id IS NOT NULL";
  sql += " ORDER BY a.sent_at_ms DESC, a.id DESC LIMIT ?3";
  std::lock_guard lock(mutex_);
  SqliteStatement select(db_, sql);
  if (!select.Ok()) return Fail("");
  if (query.verdict) select.Bind(1, static_cast<int64_t>(*query.verdict));
  if (query.sinceMs) select.Bind(2, *query.sinceMs);
  select.Bind(3, query.limit);
  StoredApplication a;  // one row's buffers, reused
  int step = SQLITE_DONE;
  while ((step = select.Step()) == SQLITE_ROW) {
    ReadApplicationRow(select, a);
    if (!take(a, a.won)) return true;
  }
  return step == SQLITE_DONE || Fail("");
}

}  // namespace bexol::history
