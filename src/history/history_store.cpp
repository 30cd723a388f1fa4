/*
 * Opens the history file and writes passes, applications and known activity ids to it. Open is the
 * way in: it checks, configures and migrates the file for a writer, and hands out a store only
 * when all of that worked. An application is either written whole by RecordApplication, or in two
 * steps: RecordSending adds a row before the answer is known, and RecordAnswer completes it by the
 * id returned. The public writers hold the mutex and, where they touch two tables, one
 * transaction; the helpers InsertApplication and NoteKnown rely on their caller for both. Failures
 * leave their reason in lastError_.
 */
#include "history/history_store.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "text/convert.h"

namespace bexol::history {
namespace {

// Extended codes carry the primary code in the low byte: SQLITE_CORRUPT_INDEX, 779, gives 11,
// which is SQLITE_CORRUPT.
bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// PRAGMA quick_check: "" when the file is sound, else what is wrong. `damaged` tells a
// damaged file from one we merely could not read now (locked, no permission).
std::string QuickCheck(SqliteDb& db, bool* damaged) {
  *damaged = false;
  SqliteStatement check(db, "PRAGMA quick_check");
  // A file that is no database can fail at preparing already, before any row; the extended code
  // then tells damage from a passing trouble.
  if (!check.Ok()) {
    *damaged = IsDamage(sqlite3_extended_errcode(db.Handle()));
    return db.Message();
  }
  const int rc = check.Step();
  if (rc != SQLITE_ROW) {
    *damaged = IsDamage(rc);
    return db.Message();
  }
  // A sound file gives the single row "ok"; otherwise each row names a problem, and the first is
  // enough for the message.
  const std::string first = check.Text(0);
  *damaged = first != "ok";
  return *damaged ? first : "";
}

// Moves the file and its WAL and shared-memory files aside; the new file must not pick
// up the old WAL's pages.
std::string SetAside(const std::string& path) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string target =
      path + ".damaged-" + SetAsideStamp(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  std::error_code ignored;
  std::filesystem::rename(path, target, ignored);
  // When the main file cannot be moved, the other two stay as well, so the set is not torn apart.
  if (ignored) return "";
  for (const char* suffix : {"-wal", "-shm"}) {
    // SQLite finds these files by adding the suffix to the database's name, so they take the new
    // name too and the set-aside copy keeps its log.
    if (std::filesystem::exists(path + suffix, ignored)) std::filesystem::rename(path + suffix, target + suffix, ignored);
  }
  return target;
}

// SQLite passes lengths and no terminating zero, hence the views.
int NaturalCollation(void*, int aLength, const void* a, int bLength, const void* b) {
  return NaturalCompare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(aLength)),
                        std::string_view(static_cast<const char*>(b), static_cast<size_t>(bLength)));
}

// Every connection knows the collation its ORDER BY names (no index uses it, so another
// program opening the file without it can still read and write every table).
void RegisterCollations(SqliteDb& db) {
  sqlite3_create_collation(db.Handle(), kNaturalCollation, SQLITE_UTF8, nullptr, NaturalCollation);
}

bool Configure(SqliteDb& db, std::string* error) {
  // WAL lets readers run beside a writer; NORMAL keeps a commit off the disk's flush
  // (a power cut may lose the last records, never the file).
  std::string mode;
  {
    SqliteStatement journal(db, "PRAGMA journal_mode=WAL");
    if (!journal.Ok() || journal.Step() != SQLITE_ROW) {
      *error = db.Message();
      return false;
    }
    mode = journal.Text(0);
  }
  if (mode != "wal") {
    *error = "journal mode " + mode;
    return false;
  }
  // Foreign keys are set per connection. Without them, deleting a pass would not set pass_id to
  // NULL in its applications.
  return db.Exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", error);
}

}  // namespace

std::string HistoryPath(const std::string& folder) { return folder + "/" + kHistoryFileName; }

// Whole seconds are formatted, the milliseconds are dropped. The text must fit 32 bytes with its
// terminator; otherwise strftime returns 0 and the result is empty.
std::string LocalTimeOfMs(int64_t ms, const char* format) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  if (std::strftime(text, sizeof text, format, &local) == 0) return "";
  return text;
}

std::string SetAsideStamp(int64_t nowMs) { return LocalTimeOfMs(nowMs, "%Y%m%d-%H%M%S"); }

// The store is moved into the outcome only at the very end, so every early return gives a null
// store along with the reason. noHistory marks the cases where a reader finds nothing written yet,
// as opposed to a fault.
OpenOutcome HistoryStore::Open(const std::string& path, OpenMode mode, const std::vector<Migration>& steps) {
  OpenOutcome outcome;
  std::unique_ptr<HistoryStore> store(new HistoryStore());
  SqliteDb& db = store->db_;
  const bool write = mode == OpenMode::Write;
  // Only a missing file counts as no history; any other trouble, such as a folder without
  // permission, goes on to the real open, which reports it.
  if (!write && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    outcome.noHistory = true;
    outcome.error = "no history yet";
    return outcome;
  }
  if (!db.Open(path, !write, write, &outcome.error)) return outcome;
  sqlite3_busy_timeout(db.Handle(), kBusyTimeoutMs);
  RegisterCollations(db);
  bool damaged = false;
  // The check runs only for a writer, since only a writer may move the file aside and start a new
  // one.
  std::string problem = write ? QuickCheck(db, &damaged) : "";
  if (damaged && write) {
    // The connection is closed first, so it does not go on holding the file that is about to be
    // renamed.
    db.Close();
    outcome.setAsidePath = SetAside(path);
    if (outcome.setAsidePath.empty()) {
      outcome.error = "damaged (" + problem + ") and cannot be moved aside";
      return outcome;
    }
    if (!db.Open(path, false, true, &outcome.error)) return outcome;
    // The busy timeout and the collation belong to a connection, so the reopened one needs both
    // again.
    sqlite3_busy_timeout(db.Handle(), kBusyTimeoutMs);
  RegisterCollations(db);
    problem.clear();
  }
  // Reached with a problem that is not damage, such as a locked file: opening fails and the file
  // stays where it is.
  if (!problem.empty()) {
    outcome.error = problem;
    return outcome;
  }
  // Configure goes first, because the journal mode cannot be switched to WAL inside the
  // transaction that Migrate opens.
  if (write && (!Configure(db, &outcome.error) || !Migrate(db, steps, &outcome.error))) return outcome;
  if (!write) {
    // A file that is not a database (or cannot be read) fails here; an empty one is new.
    const std::optional<int64_t> version = db.QueryInteger("PRAGMA user_version");
    if (!version) {
      outcome.error = db.Message();
      return outcome;
    }
    // SQLite gives a new file version 0, and Migrate commits the number together with its tables,
    // so below 1 there is nothing to read.
    if (*version < 1) {
      outcome.noHistory = true;
      outcome.error = "no history yet";
      return outcome;
    }
  }
  outcome.store = std::move(store);
  return outcome;
}

// Does not take mutex_: the call to be stopped holds it until its query ends, so waiting for it
// would defeat the purpose.
void HistoryStore::Interrupt() {
  // The handle is set once in Open and outlives every call; sqlite3_interrupt takes no lock.
  if (db_.IsOpen()) sqlite3_interrupt(db_.Handle());
}

// The caller holds the mutex. An empty text means "take the database's own message", and the
// constant false lets callers write Run() || Fail("").
bool HistoryStore::Fail(const std::string& what) {
  lastError_ = what.empty() ? db_.Message() : what;
  return false;
}

std::string HistoryStore::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

// Returns 0 on failure, which is never the id of a new pass; EndPass then inserts the whole row.
int64_t HistoryStore::BeginPass(int64_t startedAtMs) {
  std::lock_guard lock(mutex_);
  SqliteStatement insert(db_, "INSERT INTO passes (started_at_ms) VALUES (?)");
  insert.Bind(1, startedAtMs);
  if (!insert.Run()) {
    Fail("");
    return 0;
  }
  return sqlite3_last_insert_rowid(db_.Handle());
}

bool HistoryStore::EndPass(int64_t passId, const PassRecord& p) {
  std::lock_guard lock(mutex_);
  // A pass whose start could not be written is written whole at its end.
  SqliteStatement write(db_, passId > 0 ? "UPDATE passes SET ended_at_ms = ?2, collected = ?3, "
                                          "kept = ?4, already_applied = ?5, applied = ?6, refused = ?7, "
                                          "throttled = ?8, skipped_known = ?9, end_reason = ?10, mode = ?11, "
                                          "front_end = ?12, report_line = ?13 WHERE id = ?14"
                                        : "INSERT INTO passes (started_at_ms, ended_at_ms, collected, kept, "
                                          "already_applied, applied, refused, throttled, skipped_known, end_reason, "
                                          "mode, front_end, report_line) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                          "?10, ?11, ?12, ?13)");
  // Both statements share the numbers 2 to 13; only the insert has ?1 and only the update has ?14.
  if (passId <= 0) write.Bind(1, p.startedAtMs);
  write.Bind(2, p.endedAtMs);
  // The order must match parameters ?3 to ?9, which both statements list in the same order.
  const int counts[] = {p.collected, p.kept, p.alreadyApplied, p.applied, p.refused, p.throttled, p.skippedKnown};
  for (int i = 0; i < 7; ++i) write.Bind(3 + i, static_cast<int64_t>(counts[i]));
  write.Bind(10, p.endWord);
  write.Bind(11, p.mode);
  write.Bind(12, p.frontEnd);
  write.Bind(13, GbkToUtf8(p.reportLine));
  if (passId > 0) write.Bind(14, passId);
  return write.Run() || Fail("");
}

// Sets no error itself; the caller does, and also holds the lock and the transaction.
bool HistoryStore::InsertApplication(int64_t passId, const ApplicationRecord& a) {
  SqliteStatement insert(db_,
                         "INSERT INTO applications (pass_id, activity_id, name, price_cents, units, ends_at_ms, "
                         "sent_at_ms, http_status, verdict, message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Without a pass the column must be NULL: foreign keys are on, and an id of 0 would refer to no
  // pass and be refused.
  if (passId > 0) {
    insert.Bind(1, passId);
  } else {
    insert.BindNull(1);
  }
  insert.Bind(2, a.activityId);
  insert.Bind(3, GbkToUtf8(a.name));
  insert.Bind(4, a.priceCents);
  insert.Bind(5, a.units ? std::optional<int64_t>(*a.units) : std::optional<int64_t>());
  insert.Bind(6, a.endsAtMs);
  insert.Bind(7, a.sentAtMs);
  insert.Bind(8, static_cast<int64_t>(a.httpStatus));
  insert.Bind(9, static_cast<int64_t>(a.verdict));
  insert.Bind(10, GbkToUtf8(a.message));
  return insert.Run();
}

// A new id gets the send time as both first and last seen; a known one keeps its first. With state
// 1 stored, an answer of 0 leaves 1, while an answer of 2 replaces it.
bool HistoryStore::NoteKnown(const ApplicationRecord& a) {
  // Every id sent is seen; its state changes only when the answer tells something.
  SqliteStatement known(db_,
                        "INSERT INTO known (activity_id, state, first_seen_ms, last_seen_ms) VALUES (?1, ?2, ?3, ?3) "
                        "ON CONFLICT (activity_id) DO UPDATE SET last_seen_ms = excluded.last_seen_ms, "
                        "state = CASE WHEN excluded.state <> 0 THEN excluded.state ELSE known.state END");
  known.Bind(1, a.activityId);
  known.Bind(2, static_cast<int64_t>(a.known));
  known.Bind(3, a.sentAtMs);
  return known.Run();
}

bool HistoryStore::RecordApplication(int64_t passId, const ApplicationRecord& a) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (!transaction.Began()) return Fail("");
  // Returning without a commit rolls back, so no application is kept without its entry in known.
  if (!InsertApplication(passId, a) || !NoteKnown(a)) return Fail("");
  std::string error;
  return transaction.Commit(&error) || Fail(error);
}

// Writes the row before the answer is there, so an application whose answer never gets recorded
// still shows up, as NoAnswer. Returns the row's id for RecordAnswer, or 0 when nothing was
// written.
int64_t HistoryStore::RecordSending(int64_t passId, const ApplicationRecord& a) {
  ApplicationRecord sending = a;
  // Works on a copy in which the fields that depend on the answer are set to "none yet", whatever
  // the caller passed.
  sending.httpStatus = 0;
  sending.verdict = HistoryVerdict::NoAnswer;
  sending.known = KnownState::Unknown;
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  std::string error;
  if (!transaction.Began() || !InsertApplication(passId, sending)) {
    Fail("");
    return 0;
  }
  const int64_t id = sqlite3_last_insert_rowid(db_.Handle());
  if (!NoteKnown(sending) || !transaction.Commit(&error)) {
    // The text is empty when NoteKnown failed, and Fail then asks the database; after a failed
    // commit it holds the commit's reason.
    Fail(error);
    return 0;
  }
  return id;
}

bool HistoryStore::RecordAnswer(int64_t passId, int64_t applicationId, const ApplicationRecord& a) {
  // No row was written at sending, so the record goes in whole. This comes before the lock because
  // RecordApplication takes the mutex itself.
  if (applicationId <= 0) return RecordApplication(passId, a);
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (!transaction.Began()) return Fail("");
  // The send time stays the one written as the request went out.
  SqliteStatement update(db_, "UPDATE applications SET http_status = ?1, verdict = ?2, message = ?3 WHERE id = ?4");
  update.Bind(1, static_cast<int64_t>(a.httpStatus));
  update.Bind(2, static_cast<int64_t>(a.verdict));
  update.Bind(3, GbkToUtf8(a.message));
  update.Bind(4, applicationId);
  if (!update.Run()) return Fail("");
  // A row gone meanwhile (a file set aside and started again) is written whole.
  if (sqlite3_changes(db_.Handle()) == 0 && !InsertApplication(passId, a)) return Fail("");
  // RecordSending has already noted the id as seen, so known is touched again only when the answer
  // tells a state.
  if (a.known != KnownState::Unknown && !NoteKnown(a)) return Fail("");
  std::string error;
  return transaction.Commit(&error) || Fail(error);
}

std::optional<int64_t> HistoryStore::LastSentMs() {
  std::lock_guard lock(mutex_);
  SqliteStatement last(db_, "SELECT max(sent_at_ms) FROM applications");
  return last.Ok() && last.Step() == SQLITE_ROW ? last.OptionalInteger(0) : std::nullopt;
}

// Unlike NoteKnown, this overwrites the stored state whatever it was. The whole list is one
// transaction: a failure at one id undoes those before it.
bool HistoryStore::RecordKnown(const std::vector<std::string>& ids, KnownState state, int64_t seenAtMs) {
  if (ids.empty()) return true;
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (!transaction.Began()) return Fail("");
  SqliteStatement upsert(db_,
                         "INSERT INTO known (activity_id, state, first_seen_ms, last_seen_ms) VALUES (?1, ?2, ?3, ?3) "
                         "ON CONFLICT (activity_id) DO UPDATE SET state = excluded.state, "
                         "last_seen_ms = excluded.last_seen_ms");
  for (const std::string& id : ids) {
    upsert.Bind(1, id);
    upsert.Bind(2, static_cast<int64_t>(state));
    upsert.Bind(3, seenAtMs);
    if (!upsert.Run()) return Fail("");
    // The statement is prepared once for the list and must be reset before the next id can be
    // bound.
    upsert.Reset();
  }
  std::string error;
  return transaction.Commit(&error) || Fail(error);
}

}  // namespace bexol::history
