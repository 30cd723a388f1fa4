#pragma once
// The application history of one settings folder: an SQLite file beside bexol.ini that
// every process of the folder shares (WAL, a busy timeout, one short write transaction per
// record). The workflow writes through ApplicationHistory; the front ends read pages and
// per-day figures for their views. One connection per store, guarded by a mutex.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/application_history.h"
#include "context/period_summary.h"
#include "history/history_schema.h"
#include "history/sqlite_db.h"

namespace bexol::history {

inline constexpr const char* kHistoryFileName = "bexol-history.sqlite";
// How long a write waits for another process's write.
inline constexpr int kBusyTimeoutMs = 5000;

// The history file of a settings folder.
std::string HistoryPath(const std::string& folder);

enum class ApplicationColumn { SentAt, ActivityId, Name, Price, Units, EndsAt, Verdict, Message };

// One page of applications: the model of a view pages through them by offset and limit.
// Names, ids and messages sort as people read numbers ("2" before "10").
struct ApplicationQuery {
  std::optional<HistoryVerdict> verdict;  // only these; none: all
  std::optional<int64_t> sinceMs;         // sent at or after
  std::string nameContains;               // names holding this text (UTF-8, ASCII case ignored); "": all
  bool onlyWon = false;                   // only applications for trials the user won
  // Only rows up to this id: a view bounds all its pages by the last id when it began
  // reading, so rows written meanwhile shift no page (no row shown twice, none skipped).
  std::optional<int64_t> upToId;
  ApplicationColumn sortBy = ApplicationColumn::SentAt;
  bool descending = true;                 // newest first by default; ties newest first
  int64_t offset = 0;
  int64_t limit = 5000;
  // The offset counts from the far end (the rows still come in the order asked): a page
  // near the end is read from there, never by stepping over the whole file.
  bool fromEnd = false;
};

// The collation that orders digit runs by their value; registered on every connection.
inline constexpr const char* kNaturalCollation = "bexol_natural";  // NATURAL alone is an SQL word
// <0, 0, >0 as `a` sorts before, with or after `b`: runs of digits compare as numbers.
int NaturalCompare(std::string_view a, std::string_view b);

struct StoredApplication {
  int64_t rowId = 0;
  std::string activityId;
  std::string name;  // UTF-8
  std::optional<int64_t> priceCents;
  std::optional<int64_t> units;
  std::optional<int64_t> endsAtMs;
  int64_t sentAtMs = 0;
  int httpStatus = 0;
  HistoryVerdict verdict = HistoryVerdict::Refused;
  std::string message;  // UTF-8
  bool won = false;     // the trial is among the wins
};

// What a streamed read of applications selects: newest first, all of them unless limited.
struct ApplicationStreamQuery {
  std::optional<HistoryVerdict> verdict;  // only these; none: all
  std::optional<int64_t> sinceMs;         // sent at or after
  bool wonOnly = false;                   // only applications for trials the user won
  int64_t limit = -1;                     // at most this many; -1: no limit
};

struct StoredPass {
  int64_t id = 0;
  int64_t startedAtMs = 0;
  std::optional<int64_t> endedAtMs;
  std::string endWord;
  std::string mode;
  std::string frontEnd;
  std::string reportLine;  // UTF-8
};

enum class OpenMode { Write, Read };

struct OpenOutcome {
  std::unique_ptr<class HistoryStore> store;  // none when the file could not be opened
  std::string error;                          // why not (UTF-8, from the library)
  std::string setAsidePath;                   // where a damaged file went ("" when none was)
  // Read: there is no history to read yet (no file, or one its writer has not set up yet);
  // not a fault. Any other `error` of a read means the file cannot be read.
  bool noHistory = false;
};

class HistoryStore final : public ApplicationHistory {
 public:
  // Write: makes the file when missing, checks it (quick_check), sets a damaged one aside
  // with its WAL under a time stamp and starts a new one, then takes the schema steps.
  // Read: opens an existing file as it is, for reading beside a writer; it skips the check,
  // which reads every page of the file (seconds for a million rows) before a view can show one.
  static OpenOutcome Open(const std::string& path, OpenMode mode,
                          const std::vector<Migration>& steps = HistoryMigrations());

  bool IsOpen() const override { return true; }
  int64_t BeginPass(int64_t startedAtMs) override;
  bool EndPass(int64_t passId, const PassRecord& pass) override;
  bool RecordApplication(int64_t passId, const ApplicationRecord& application) override;
  bool RecordKnown(const std::vector<std::string>& ids, KnownState state, int64_t seenAtMs) override;
  std::string LastError() const override;

  std::unordered_map<std::string, KnownState> KnownStates(const std::vector<std::string>& ids) override;
  int SuccessesBetween(int64_t fromMs, int64_t toMs) override;
  std::optional<int64_t> CapMetBetween(int64_t fromMs, int64_t toMs) override;
  bool ClaimWinReading(int64_t nowMs, int64_t gapMs, int64_t* readingId) override;
  bool FinishWinReading(int64_t readingId, bool completed, const std::vector<WonTrial>& wins, int64_t nowMs) override;
  bool RecordLogin(int64_t atMs, const std::string& account, const std::string& frontEnd) override;

  // The last login recorded, and the last lost login seen (a pass that ended with "login" or
  // an application answered 未登录); none when there was none. history_logins.cpp.
  std::optional<int64_t> LastLoginAt();
  std::optional<int64_t> LastLoginLostAt();
  // The account (UTF-8) of the last login recorded; "" when none.
  std::string LastLoginAccount();
  std::vector<WonTrial> UntoldWins() override;
  bool MarkWinsTold(const std::vector<std::string>& activityIds, int64_t nowMs) override;
  int64_t RecordSending(int64_t passId, const ApplicationRecord& application) override;
  bool RecordAnswer(int64_t passId, int64_t applicationId, const ApplicationRecord& application) override;
  std::optional<int64_t> LastSentMs() override;
  bool MarkWinsClaimed(const std::vector<std::string>& activityIds, int64_t nowMs) override;
  // One UPDATE per id: applications of the id whose name is empty take the name (GBK in).
  bool NameApplications(const std::vector<std::pair<std::string, std::string>>& idsAndNames) override;

  // Wins still to be claimed at `nowMs`: not seen claimed and not past their deadline (a win
  // without a deadline stays until seen claimed), oldest first.
  std::vector<WonTrial> UnclaimedWins(int64_t nowMs);
  // When the trial list was last read through (its end), none when never.
  std::optional<int64_t> LastWinReadingMs();

  // Wins first seen at or after `sinceMs` (all without it), newest first.
  std::vector<WonTrial> Wins(std::optional<int64_t> sinceMs);
  // What [fromMs, toMs) did, and the same per day (days cut at midnight of the zone
  // `zoneOffsetSeconds` east of UTC), oldest day first, every day of the span present.
  PeriodSummary Summary(int64_t fromMs, int64_t toMs);
  std::vector<PeriodSummary> DailySummaries(int64_t fromMs, int64_t toMs, int zoneOffsetSeconds);

  std::vector<StoredApplication> Applications(const ApplicationQuery& query);
  // Every application the query selects, newest first, handed to `take` one at a time as it
  // is read (constant memory whatever the file's size), with whether its trial was won; a
  // false from `take` ends the read. Runs under the store's lock: `take` must not call the
  // store. False when the read ended on a fault (LastError says which). history_stream.cpp.
  bool EachApplication(const ApplicationStreamQuery& query,
                       const std::function<bool(const StoredApplication&, bool won)>& take);
  // The applications the query's verdict, start, name and id bound select (its order and page aside).
  int64_t CountApplications(const ApplicationQuery& query);
  // SQLite's data_version of this connection: it changes when another connection (another
  // process too) commits to the file; none when it cannot be read.
  std::optional<int64_t> DataVersion();
  // The newest application's id (0 when none): the bound of a view's reading.
  int64_t LastApplicationId();
  std::optional<StoredPass> LastPass();
  // The latest `limit` passes, ended or not, newest first.
  std::vector<StoredPass> Passes(int64_t limit);
  int SchemaVersion();
  // Ends the query running on this store's connection early (its read comes back short);
  // safe from any thread, a no-op when nothing runs.
  void Interrupt();

 private:
  HistoryStore() = default;
  bool Fail(const std::string& what);
  // Sets a time stamp column of these wins where it is not set yet.
  bool StampWins(const char* column, const std::vector<std::string>& activityIds, int64_t nowMs);
  // The applications row and the id's known state, inside the caller's transaction.
  bool InsertApplication(int64_t passId, const ApplicationRecord& application);
  bool NoteKnown(const ApplicationRecord& application);

  mutable std::mutex mutex_;
  SqliteDb db_;
  std::string lastError_;
};

// An application from a row of the eleven columns every read of them selects: id,
// activity_id, name, price_cents, units, ends_at_ms, sent_at_ms, http_status, verdict,
// message, and whether the trial is among the wins.
void ReadApplicationRow(const SqliteStatement& row, StoredApplication& into);

// A UTC ms time in local time, written with strftime's `format` (at most 31 bytes).
std::string LocalTimeOfMs(int64_t ms, const char* format);
// The time stamp of a set-aside file: "20261216-101500" in local time.
std::string SetAsideStamp(int64_t nowMs);

}  // namespace bexol::history
