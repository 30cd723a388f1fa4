/*
 * Wraps the SQLite C API in three owning types: a connection, a prepared statement and a write
 * transaction. A statement that fails to prepare stays empty, and the error text remains on the
 * connection, where Message reads it. Callers bind, step, read columns and reset before binding
 * again. A transaction not committed by the end of its scope is rolled back.
 */
#include "history/sqlite_db.h"

#include <fcntl.h>
#include <unistd.h>

namespace bexol::history {

bool SqliteDb::Open(const std::string& path, bool readOnly, bool create, std::string* error) {
  // Closes an earlier connection first, so a failed Open leaves none behind.
  db_.reset();
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create && !readOnly) {
    flags |= SQLITE_OPEN_CREATE;
    // The history tells what the account applied for: a new file is the user's alone, and
    // the library gives its WAL and shared-memory files the same mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_EXCL makes this fail when the file exists, which is fine: its mode stays and SQLite opens
    // it as it is. SQLite takes the new zero-byte file as an empty database.
    if (fd >= 0) ::close(fd);
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it must still be closed.
  // Owning it here does that on the error path, after the message has been read; only a failed
  // allocation leaves it null.
  std::unique_ptr<sqlite3, SqliteCloser> owned(raw);
  if (rc != SQLITE_OK) {
    if (error) *error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return false;
  }
  // Step can now return codes such as 517 (SQLITE_BUSY_SNAPSHOT), so a test for a plain code needs
  // the low byte: 517 & 0xff = 5, SQLITE_BUSY.
  sqlite3_extended_result_codes(raw, 1);
  db_ = std::move(owned);
  return true;
}

bool SqliteDb::Exec(std::string_view sql, std::string* error) {
  if (!db_) {
    if (error) *error = "no database";
    return false;
  }
  char* message = nullptr;
  // The copy supplies the terminating zero that sqlite3_exec needs and a string_view may lack.
  const int rc = sqlite3_exec(db_.get(), std::string(sql).c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

std::optional<int64_t> SqliteDb::QueryInteger(std::string_view sql) {
  SqliteStatement statement(*this, sql);
  if (!statement.Ok() || statement.Step() != SQLITE_ROW) return std::nullopt;
  return statement.Integer(0);
}

std::string SqliteDb::Message() const { return db_ ? sqlite3_errmsg(db_.get()) : "no database"; }

SqliteStatement::SqliteStatement(SqliteDb& db, std::string_view sql) {
  if (!db.IsOpen()) return;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) == SQLITE_OK) {
    statement_.reset(raw);
  }
}

void SqliteStatement::Bind(int index, int64_t value) { sqlite3_bind_int64(statement_.get(), index, value); }

void SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the result of
  // GbkToUtf8 may be gone before Step.
  sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::Bind(int index, const std::optional<int64_t>& value) {
  if (value) {
    Bind(index, *value);
  } else {
    BindNull(index);
  }
}

void SqliteStatement::BindNull(int index) { sqlite3_bind_null(statement_.get(), index); }

int SqliteStatement::Step() { return statement_ ? sqlite3_step(statement_.get()) : SQLITE_MISUSE; }

void SqliteStatement::Reset() {
  sqlite3_reset(statement_.get());
  // A reset alone keeps the old values; clearing them makes a forgotten bind NULL instead of the
  // previous row's value.
  sqlite3_clear_bindings(statement_.get());
}

int64_t SqliteStatement::Integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }

std::optional<int64_t> SqliteStatement::OptionalInteger(int column) const {
  // sqlite3_column_int64 turns NULL into 0, so the type is asked first.
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
  return Integer(column);
}

std::string SqliteStatement::Text(int column) const {
  // The text is fetched before its length, as the fetch may convert the value and change the byte
  // count.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column))) : std::string();
}

// IMMEDIATE takes the write lock at the start, so what is read inside cannot be changed by another
// writer before the commit.
WriteTransaction::WriteTransaction(SqliteDb& db) : db_(db) { began_ = db_.Exec("BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
  if (began_ && !done_) db_.Exec("ROLLBACK");
}

bool WriteTransaction::Commit(std::string* error) {
  if (!began_) {
    if (error) *error = db_.Message();
    return false;
  }
  // A failed commit leaves done_ false, so the destructor still rolls back.
  done_ = db_.Exec("COMMIT", error);
  return done_;
}

}  // namespace bexol::history
