#pragma once
// A thin owner of an SQLite connection and its prepared statements: handles close
// themselves, failures come back as false with the library's message, never as exceptions.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bexol::history {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class SqliteStatement;

class SqliteDb {
 public:
  SqliteDb() = default;
  // Opens (and with `create` makes) the file; false with the reason when it cannot.
  bool Open(const std::string& path, bool readOnly, bool create, std::string* error);
  bool IsOpen() const { return db_ != nullptr; }
  void Close() { db_.reset(); }
  sqlite3* Handle() const { return db_.get(); }

  // Runs statements that return no rows; false with the message.
  bool Exec(std::string_view sql, std::string* error = nullptr);
  // The first column of the first row as an integer (none when no row or an error).
  std::optional<int64_t> QueryInteger(std::string_view sql);
  std::string Message() const;

 private:
  std::unique_ptr<sqlite3, SqliteCloser> db_;
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteDb& db, std::string_view sql);
  bool Ok() const { return statement_ != nullptr; }

  // Parameters count from 1, as the library counts them.
  void Bind(int index, int64_t value);
  void Bind(int index, std::string_view text);
  void Bind(int index, const std::optional<int64_t>& value);
  void BindNull(int index);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Steps to the end; true when it got there.
  bool Run() { return Step() == SQLITE_DONE; }
  void Reset();

  int64_t Integer(int column) const;
  std::optional<int64_t> OptionalInteger(int column) const;
  std::string Text(int column) const;

 private:
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
};

// An explicit transaction: BEGIN IMMEDIATE at once (waiting up to the busy timeout for
// another writer), rolled back when it goes out of scope uncommitted.
class WriteTransaction {
 public:
  explicit WriteTransaction(SqliteDb& db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  bool Began() const { return began_; }
  bool Commit(std::string* error);

 private:
  SqliteDb& db_;
  bool began_ = false;
  bool done_ = false;
};

}  // namespace bexol::history
