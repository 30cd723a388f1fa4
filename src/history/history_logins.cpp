// The logins that went through, and when a login was last found lost: a reader (the digest)
// tells "log in again" only while no login came after the loss.
#include "history/history_store.h"
#include "text/convert.h"

namespace bexol::history {

bool HistoryStore::RecordLogin(int64_t atMs, const std::string& account, const std::string& frontEnd) {
  std::lock_guard lock(mutex_);
  SqliteStatement insert(db_, "INSERT INTO logins (at_ms, account, front_end) VALUES (?, ?, ?)");
  insert.Bind(1, atMs);
  insert.Bind(2, GbkToUtf8(account));
  insert.Bind(3, frontEnd);
  return insert.Run() || Fail("");
}

std::optional<int64_t> HistoryStore::LastLoginAt() {
  std::lock_guard lock(mutex_);
  SqliteStatement last(db_, "SELECT max(at_ms) FROM logins");
  // A file of an older version has no logins table: no login known, not a fault.
  if (!last.Ok()) return std::nullopt;
  if (last.Step() != SQLITE_ROW) {
    Fail("");
    return std::nullopt;
  }
  return last.OptionalInteger(0);
}

std::string HistoryStore::LastLoginAccount() {
  std::lock_guard lock(mutex_);
  SqliteStatement last(db_, "SELECT account FROM logins ORDER BY at_ms DESC, id DESC LIMIT 1");
  if (!last.Ok()) return "";
  return last.Step() == SQLITE_ROW ? last.Text(0) : "";
}

std::optional<int64_t> HistoryStore::LastLoginLostAt() {
  std::lock_guard lock(mutex_);
  SqliteStatement last(db_,
                       "SELECT max(t) FROM (SELECT max(coalesce(ended_at_ms, started_at_ms)) AS t FROM passes "
                       "WHERE end_reason = 'login' UNION ALL SELECT max(sent_at_ms) FROM applications "
                       "WHERE verdict = 4)");
  if (last.Step() != SQLITE_ROW) {
    Fail("");
    return std::nullopt;
  }
  return last.OptionalInteger(0);
}

}  // namespace bexol::history
