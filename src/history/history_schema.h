#pragma once
// The history file's schema as numbered steps: a file records the last step it took in
// PRAGMA user_version, and opening it takes the steps after that in one transaction.
// Add a step at the end; never change one that has shipped.
#include <string>
#include <string_view>
#include <vector>

namespace bexol::history {

class SqliteDb;

struct Migration {
  int version;
  std::string_view sql;
};

// The program's steps, version 1 first.
const std::vector<Migration>& HistoryMigrations();

// Takes every step above the file's version, all or none; false with the reason. A file of a
// later version (a newer program wrote it) is left as it is: steps only ever add.
bool Migrate(SqliteDb& db, const std::vector<Migration>& steps, std::string* error);

}  // namespace bexol::history
