// The history file on its own: schema steps, records and reads, damaged files, and more
// than one process at a time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace bexol::history {
namespace {

// The applications with this verdict, sent at or after `sinceMs`, up to an id.
int64_t Count(HistoryStore& store, std::optional<HistoryVerdict> verdict = std::nullopt,
              std::optional<int64_t> sinceMs = std::nullopt, std::optional<int64_t> upToId = std::nullopt) {
  // Filters left at nullopt narrow nothing, so Count(*store) gives the size of the whole table,
  // which the tests compare with the number of rows they wrote.
  ApplicationQuery query;
  query.verdict = verdict;
  query.sinceMs = sinceMs;
  query.upToId = upToId;
  return store.CountApplications(query);
}

constexpr int64_t kDayMs = 86400000;
// 2026-12-16 00:00 at UTC+8, in UTC ms.
constexpr int64_t kDay = 1797379200000 - 8 * 3600 * 1000;

// Makes an application as it stands after its answer, with the id worked into the name, so "11"
// comes back as "保温杯 11". The name and message go in as GBK, while the store hands stored
// applications back as UTF-8, which is why the expectations below are plain literals. The trial
// ends one day after the send time.
ApplicationRecord Sent(const std::string& id, int64_t at, HistoryVerdict verdict, KnownState known = KnownState::Unknown) {
  ApplicationRecord a;
  a.activityId = id;
  a.name = Gbk("保温杯 ") + id;
  a.priceCents = 5900;
  a.units = 3;
  a.endsAtMs = at + kDayMs;
  a.sentAtMs = at;
  a.httpStatus = 200;
  a.verdict = verdict;
  a.message = Gbk("申请成功！");
  a.known = known;
  return a;
}

// Hands over the store, or null with the reason reported. It uses EXPECT because gtest's ASSERT
// macros need a function returning void, so a failure here does not end the test and callers must
// check the pointer first. A temporary list of steps lives until the full call expression is over,
// long enough for Open.
std::unique_ptr<HistoryStore> OpenOrFail(const std::string& path, OpenMode mode = OpenMode::Write,
                                         const std::vector<Migration>& steps = HistoryMigrations()) {
  OpenOutcome outcome = HistoryStore::Open(path, mode, steps);
  EXPECT_TRUE(outcome.store) << outcome.error;
  return std::move(outcome.store);
}

// `path` is built from `dir`, so `dir` must stay declared first. gtest makes a new fixture for
// each test, and the database does not exist until the test opens it.
class StoreTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::string path = HistoryPath(dir.Path().string());
};

TEST_F(StoreTest, NewFileTakesEveryStepAndAnOlderFileIsUpgradedKeepingItsRows) {
  {
    // With the first step alone the file stops at version 1, as an early program would leave it.
    // The block closes this store before the file is opened again with more steps.
    auto store = OpenOrFail(path, OpenMode::Write, {HistoryMigrations().front()});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), 1);
    ASSERT_TRUE(store->RecordApplication(0, Sent("11", kDay, HistoryVerdict::Success)));
  }
  std::vector<Migration> later = HistoryMigrations();
  // Taking the number from the last known step keeps it one past the end when HistoryMigrations()
  // grows.
  const int next = later.back().version + 1;
  later.push_back({next, "ALTER TABLE applications ADD COLUMN note TEXT; CREATE TABLE extra (x INTEGER);"});
  auto store = OpenOrFail(path, OpenMode::Write, later);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->SchemaVersion(), next);
  EXPECT_EQ(Count(*store), 1);
  EXPECT_TRUE(store->FinishWinReading(0, true, {}, kDay)) << "the steps between took their turn";
  // A file of a later program opens as it is.
  store.reset();
  // The default steps end one version below the file's. The version must still read `next`
  // afterwards: opening neither turns the file down nor writes its own lower number into it.
  store = OpenOrFail(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->SchemaVersion(), next);
  EXPECT_EQ(store->Applications({}).at(0).name, "保温杯 11");
}

// Every view of a profile asks for its last ended pass; over a long history that must not
// read the whole table, in a file upgraded from an earlier step as in a new one.
TEST_F(StoreTest, TheLastPassIsFoundThroughAnIndex) {
  { ASSERT_TRUE(OpenOrFail(path, OpenMode::Write, {HistoryMigrations()[0], HistoryMigrations()[1]})); }
  // The file has taken two steps so far, and this opening runs the rest. The store is a temporary
  // that closes at the end of the statement, before the plain connection below asks for the query
  // plan.
  ASSERT_TRUE(OpenOrFail(path));
  SqliteDb db;
  std::string error;
  ASSERT_TRUE(db.Open(path, true, false, &error)) << error;
  // EXPLAIN QUERY PLAN gives a row for each step of the plan, with its description in column 3.
  // Finding the index name is not enough: a plan could use the index and still sort before LIMIT 1
  // takes its row, so "TEMP B-TREE", SQLite's words for a separate sort, must be missing too.
  SqliteStatement plan(db, "EXPLAIN QUERY PLAN SELECT id FROM passes WHERE ended_at_ms IS NOT NULL "
                           "ORDER BY ended_at_ms DESC, id DESC LIMIT 1");
  std::string steps;
  while (plan.Step() == SQLITE_ROW) steps += plan.Text(3) + "\n";
  EXPECT_NE(steps.find("passes_ended"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
}

TEST_F(StoreTest, ANewFileAndItsJournalAreTheUsersAlone) {
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  // In WAL mode SQLite keeps new commits in the "-wal" file and removes it when the last
  // connection closes. Hence the write before the check, and the store left open while the files
  // are looked at.
  ASSERT_TRUE(store->RecordApplication(0, Sent("11", kDay, HistoryVerdict::Success)));
  for (const std::string& file : {path, path + "-wal"}) {
    SCOPED_TRACE(file);
    // For a missing file status() gives perms::unknown, which has all these bits set, so a journal
    // that was not there would fail the check instead of passing it.
    const auto mode = std::filesystem::status(file).permissions();
    EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
  }
}

TEST_F(StoreTest, AFailingStepLeavesTheFileAtItsVersion) {
  ASSERT_TRUE(OpenOrFail(path));
  std::vector<Migration> broken = HistoryMigrations();
  // The first statement is valid and the second is not, so the step fails after part of it could
  // have run. The version must then be the one before the step, and the file must open again with
  // the known steps.
  broken.push_back({broken.back().version + 1, "CREATE TABLE fine (x INTEGER); THIS IS NOT SQL;"});
  const OpenOutcome outcome = HistoryStore::Open(path, OpenMode::Write, broken);
  EXPECT_FALSE(outcome.store);
  EXPECT_FALSE(outcome.error.empty());
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->SchemaVersion(), HistoryMigrations().back().version);
  EXPECT_TRUE(store->RecordKnown({"1"}, KnownState::Applied, kDay));  // no table "fine" in the way
}

TEST_F(StoreTest, RecordsAnswerTheWorkflowsQuestions) {
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  // The rows of one pass may fall on two days: id 1 is sent 5 ms before kDay, the others after it.
  // Days count each row by its own send time, so the day of kDay has six applications and the day
  // before has one.
  const int64_t pass = store->BeginPass(kDay + 1000);
  ASSERT_GT(pass, 0);
  ASSERT_TRUE(store->RecordApplication(pass, Sent("1", kDay - 5, HistoryVerdict::Success, KnownState::Applied)));  // yesterday
  ASSERT_TRUE(store->RecordApplication(pass, Sent("2", kDay + 10, HistoryVerdict::Success, KnownState::Applied)));
  ASSERT_TRUE(store->RecordApplication(pass, Sent("3", kDay + 20, HistoryVerdict::Refused, KnownState::RefusedForGood)));
  ASSERT_TRUE(store->RecordApplication(pass, Sent("4", kDay + 30, HistoryVerdict::Throttled)));
  ASSERT_TRUE(store->RecordApplication(pass, Sent("5", kDay + 40, HistoryVerdict::DailyCap)));
  ASSERT_TRUE(store->RecordApplication(pass, Sent("6", kDay + 50, HistoryVerdict::DailyCap)));
  // A later throttled answer never undoes what an earlier answer taught.
  ASSERT_TRUE(store->RecordApplication(pass, Sent("3", kDay + 60, HistoryVerdict::Throttled)));
  // A known state without an application: it answers KnownStates for id 7 but adds nothing to the
  // number sent, which stays at 6 below.
  ASSERT_TRUE(store->RecordKnown({"7"}, KnownState::Applied, kDay + 70));
  PassRecord report;
  report.startedAtMs = kDay + 1000;
  report.endedAtMs = kDay + 2000;
  report.endWord = "cap";
  report.reportLine = Gbk("本轮：采集 1");
  ASSERT_TRUE(store->EndPass(pass, report));

  // Id 1 falls before the range, which leaves id 2 as the one success. The cap was met at +40 and
  // again at +50 ms, and the earlier time is given. A day without a cap gives nullopt, not 0.
  EXPECT_EQ(store->SuccessesBetween(kDay, kDay + kDayMs), 1);
  EXPECT_EQ(store->CapMetBetween(kDay, kDay + kDayMs), kDay + 40);
  EXPECT_EQ(store->CapMetBetween(kDay + kDayMs, kDay + 2 * kDayMs), std::nullopt);
  // Six ids are asked and four come back: 1, 2 and 7 as Applied, 3 as RefusedForGood. Id 4 was
  // just throttled and "missing" has no record, so neither has an entry and a caller must not
  // expect one answer per id.
  const auto known = store->KnownStates({"1", "2", "3", "4", "7", "missing"});
  EXPECT_EQ(known.size(), 4u);
  EXPECT_EQ(known.at("3"), KnownState::RefusedForGood);
  EXPECT_EQ(known.at("7"), KnownState::Applied);
  EXPECT_EQ(known.count("4"), 0u);

  const auto days = store->DailySummaries(kDay - kDayMs, kDay + kDayMs, 8 * 3600);  // oldest first
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[1].fromMs, kDay);
  // The six are id 2 (success), id 3 twice (refused, then throttled), id 4 (throttled) and ids 5
  // and 6 (cap): 1 + 1 + 2 + 2. Rows are counted, not distinct ids.
  EXPECT_EQ(days[1].sent, 6);
  EXPECT_EQ(days[1].successes, 1);
  EXPECT_EQ(days[1].refused, 1);
  EXPECT_EQ(days[1].throttled, 2);
  EXPECT_EQ(days[1].PartsTotal(), days[1].sent);
  EXPECT_EQ(days[1].capMetAtMs, kDay + 40);
  EXPECT_EQ(days[1].passes, 1);
  EXPECT_EQ(days[0].fromMs, kDay - kDayMs);
  EXPECT_EQ(days[0].sent, 1);

  const auto last = store->LastPass();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->endWord, "cap");
  EXPECT_EQ(last->reportLine, "本轮：采集 1");
}

TEST_F(StoreTest, PagesFilterAndSortForAView) {
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  for (int i = 0; i < 25; ++i) {
    // Ids 0, 5, 10, 15 and 20 are the successes. Id 7 would have cost 300 like 3 and 11, but is
    // given no price, which the price sort below relies on.
    ApplicationRecord a = Sent(std::to_string(i), kDay + i, i % 5 == 0 ? HistoryVerdict::Success : HistoryVerdict::Refused);
    a.priceCents = i == 7 ? std::optional<int64_t>() : std::optional<int64_t>(100 * (i % 4));
    ASSERT_TRUE(store->RecordApplication(0, a));
  }
  ApplicationQuery q;
  // Newest first the ids run from 24 down to 0, so leaving out ten puts 14 at the front of the
  // page and 5 at its end.
  q.limit = 10;
  q.offset = 10;
  auto page = store->Applications(q);
  ASSERT_EQ(page.size(), 10u);
  EXPECT_EQ(page.front().activityId, "14");  // newest first
  // Assigning {} also puts limit and offset back to their defaults. With the offset of 10 kept,
  // the page of five successes would be empty.
  q = {};
  q.verdict = HistoryVerdict::Success;
  page = store->Applications(q);
  ASSERT_EQ(page.size(), 5u);
  EXPECT_EQ(page.front().activityId, "20");
  // Successes 0 and 5 were sent before kDay + 6, which leaves 10, 15 and 20.
  EXPECT_EQ(Count(*store, HistoryVerdict::Success, kDay + 6), 3);
  q = {};
  q.sortBy = ApplicationColumn::Price;
  q.descending = false;
  page = store->Applications(q);
  EXPECT_EQ(page.front().activityId, "7");  // no price sorts first going up
  EXPECT_EQ(page.back().activityId, "23");  // the highest price, ties in the order sent
}

// A view bounds its pages by the last id when it began: rows a pass writes meanwhile at the
// top shift no page, so no row is shown twice and none is skipped; a page read from the far
// end is the same page.
TEST_F(StoreTest, PagesBoundedByTheFirstLastIdStayPutWhileAPassWrites) {
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  constexpr int kRows = 1000;
  for (int i = 0; i < kRows; ++i) ASSERT_TRUE(store->RecordApplication(0, Sent("a" + std::to_string(i), kDay + i * 1000, HistoryVerdict::Refused)));
  ApplicationQuery query;
  // The bound is taken once, before the first page, and includes the id itself, as the count of
  // 1000 below shows. Without it the three rows written after page one would push the others down:
  // offset 300 would start at a702 and show a702, a701 and a700 a second time.
  query.upToId = store->LastApplicationId();
  query.limit = 300;
  std::vector<std::string> seen;
  // Offsets 0, 300, 600 and 900 make three full pages and one of 100 rows. By the end 12 newer
  // rows have been written.
  for (query.offset = 0; query.offset < kRows; query.offset += query.limit) {
    for (const StoredApplication& a : store->Applications(query)) seen.push_back(a.activityId);
    // A pass writes three newer ones between two pages.
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(store->RecordApplication(0, Sent("new", kDay + kDayMs + k, HistoryVerdict::Success)));
    }
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], "a" + std::to_string(kRows - 1 - i)) << i;
  EXPECT_EQ(Count(*store, std::nullopt, std::nullopt, query.upToId), kRows);

  // The last page from the far end, in the order asked, for every sort direction.
  for (const bool descending : {true, false}) {
    query.descending = descending;
    // Offset 700 with a limit of 300 is the last page read from the front: a299 to a0 going down,
    // a700 to a999 going up. Reading from the end with offset 0 must give the same rows in the
    // same order, not reversed.
    query.offset = kRows - 300;
    const std::vector<StoredApplication> forward = store->Applications(query);
    query.fromEnd = true;
    query.offset = 0;
    const std::vector<StoredApplication> backward = store->Applications(query);
    // The next direction uses the same `query`, and its first page must again be read from the
    // front.
    query.fromEnd = false;
    ASSERT_EQ(forward.size(), backward.size());
    for (size_t i = 0; i < forward.size(); ++i) EXPECT_EQ(forward[i].rowId, backward[i].rowId) << i;
  }
}

TEST_F(StoreTest, NamesAndIdsSortAsPeopleReadNumbers) {
  // Runs of digits compare by value and the rest as text: "x2y10" and "x2y9" tie on the 2 and part
  // at 10 against 9. Equal values with different digits still get an order, "007" before "7". The
  // last pair has 20 and 21 digits, more than a 64-bit integer holds, so a run cannot simply be
  // turned into one. Results must be exactly -1, 0 or 1.
  const struct {
    const char* a;
    const char* b;
    int order;
  } pairs[] = {{"2", "10", -1}, {"10", "106", -1}, {"款 9 号", "款 10 号", -1}, {"x2y10", "x2y9", 1},
               {"007", "7", -1}, {"7", "7", 0},      {"a", "a1", -1},          {"b", "a10", 1},
               {"99999999999999999999", "100000000000000000000", -1}};
  for (const auto& p : pairs) EXPECT_EQ(NaturalCompare(p.a, p.b), p.order) << p.a << " " << p.b;

  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  for (const char* name : {"杯 10", "杯 2", "杯 106", "杯 1", "壶"}) {
    // All five share one send time, so the order can come from the sorted column alone. Sent joins
    // a GBK prefix to the id, which here is UTF-8 text, so the next line replaces the whole name.
    ApplicationRecord a = Sent(name, kDay, HistoryVerdict::Success);
    a.name = Gbk(name);
    ASSERT_TRUE(store->RecordApplication(0, a));
  }
  ApplicationQuery query;
  // Compared byte by byte, "杯 10" and "杯 106" would come before "杯 2".
  query.sortBy = ApplicationColumn::Name;
  query.descending = false;
  std::vector<std::string> names;
  for (const StoredApplication& a : store->Applications(query)) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"壶", "杯 1", "杯 2", "杯 10", "杯 106"}));  // 壶 is the lower code
  // A reader's connection sorts the same way.
  auto reader = OpenOrFail(path, OpenMode::Read);
  ASSERT_TRUE(reader);
  // Functions and collations added to SQLite belong to one connection, so the right order on the
  // writer says nothing about a reader.
  query.sortBy = ApplicationColumn::ActivityId;
  names.clear();
  for (const StoredApplication& a : reader->Applications(query)) names.push_back(a.activityId);
  EXPECT_EQ(names, (std::vector<std::string>{"壶", "杯 1", "杯 2", "杯 10", "杯 106"}));  // 壶 is the lower code
}

// An application is kept as it goes out; its answer completes it, and one that never
// came leaves it as sent without an answer.
TEST_F(StoreTest, AnApplicationIsWrittenBeforeItGoesOutAndCompletedByItsAnswer) {
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->LastSentMs(), std::nullopt);
  ApplicationRecord answered = Sent("11", kDay, HistoryVerdict::Success, KnownState::Applied);
  // `answered` already says Success and status 200, but a row written before its answer must not
  // show that: it reads NoAnswer with status 0, as id 12 does to the end. The returned row id ties
  // the later answer to its row.
  const int64_t first = store->RecordSending(0, answered);
  const int64_t second = store->RecordSending(0, Sent("12", kDay + 7000, HistoryVerdict::Success));
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  EXPECT_EQ(store->LastSentMs(), kDay + 7000);
  EXPECT_TRUE(store->KnownStates({"11"}).empty()) << "nothing known before the answer";
  answered.sentAtMs = kDay + 500;  // the answer's time changes nothing of the send time
  ASSERT_TRUE(store->RecordAnswer(0, first, answered));
  const std::vector<StoredApplication> rows = store->Applications({});
  // Newest first: rows[0] is id 12, sent 7 s later and left unanswered, and rows[1] is id 11.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].verdict, HistoryVerdict::NoAnswer);
  EXPECT_EQ(rows[0].httpStatus, 0);
  EXPECT_EQ(rows[1].verdict, HistoryVerdict::Success);
  EXPECT_EQ(rows[1].sentAtMs, kDay);
  EXPECT_EQ(rows[1].message, "申请成功！");
  EXPECT_EQ(store->KnownStates({"11"}).at("11"), KnownState::Applied);
  const PeriodSummary day = store->Summary(kDay, kDay + kDayMs);
  EXPECT_EQ(day.sent, 2);
  EXPECT_EQ(day.noAnswer, 1);
  EXPECT_EQ(Count(*store, HistoryVerdict::NoAnswer), 1);
}

TEST_F(StoreTest, ADamagedFileIsSetAsideWithItsStampAndANewOneStarts) {
  for (const bool truncated : {false, true}) {
    SCOPED_TRACE(truncated ? "a truncated database" : "random bytes");
    testsupport::TempDir folder;
    const std::string file = HistoryPath(folder.Path().string());
    if (truncated) {
      {
        auto store = OpenOrFail(file);
        ASSERT_TRUE(store);
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(store->RecordApplication(0, Sent(std::to_string(i), kDay + i, HistoryVerdict::Success)));
      }  // closing checkpoints the WAL into the file
      // The start of the file with SQLite's header stays, so it still looks like a database at
      // first; the extra 100 bytes make the cut fall inside a page. The noise of the other round
      // differs from a header at its first byte, and comes from a formula so that each run meets
      // the same bytes.
      std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2 + 100);
    } else {
      std::string noise(8192, '\0');
      for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
      folder.Write(kHistoryFileName, noise);
    }
    const OpenOutcome outcome = HistoryStore::Open(file, OpenMode::Write);
    ASSERT_TRUE(outcome.store) << outcome.error;
    EXPECT_NE(outcome.setAsidePath.find(std::string(kHistoryFileName) + ".damaged-"), std::string::npos);
    // The stamp depends on when the file was opened, so its length is compared: eight digits, a
    // dash and six digits.
    EXPECT_EQ(outcome.setAsidePath.size(), file.size() + std::string(".damaged-20261216-101500").size());
    EXPECT_TRUE(std::filesystem::exists(outcome.setAsidePath));
    EXPECT_EQ(Count(*outcome.store), 0);
    EXPECT_TRUE(outcome.store->RecordApplication(0, Sent("1", kDay, HistoryVerdict::Success)));
  }
}

TEST_F(StoreTest, AFileThatCannotBeOpenedIsAnErrorNotAnEnd) {
  std::filesystem::create_directory(path);  // what no process can open as a file
  // Unlike a damaged file, one that cannot be opened stays where it is: there is an error and no
  // store, and the empty setAsidePath tells the two cases apart. Read mode does not make a missing
  // file either.
  const OpenOutcome outcome = HistoryStore::Open(path, OpenMode::Write);
  EXPECT_FALSE(outcome.store);
  EXPECT_FALSE(outcome.error.empty());
  EXPECT_TRUE(outcome.setAsidePath.empty());
  EXPECT_TRUE(std::filesystem::is_directory(path));  // nothing moved or deleted
  EXPECT_FALSE(HistoryStore::Open(dir.File("missing.sqlite"), OpenMode::Read).store);
}

// Runs `work` in a child process; true when it ended with status 0.
pid_t Spawn(const std::function<int()>& work) {
  // fork returns twice, with 0 in the child. `work` runs there, and its locals, such as an open
  // store, are destroyed when it returns. _exit then ends the child without going back into the
  // test or running the exit handlers and stream flushes copied from the parent.
  const pid_t child = fork();
  if (child == 0) _exit(work());
  return child;
}

// Waits for this one child and reaps it, so a pid can be asked about once. A child ended by a
// signal fails WIFEXITED and counts as failed, like one with a nonzero status.
bool Succeeded(pid_t child) {
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StoreTest, TwoWritingProcessesLoseNothingAndAReaderReadsBesideThem) {
  ASSERT_TRUE(OpenOrFail(path));  // made before the writers race to make it
  // The inner lambda copies `first` because it runs after the outer call has returned. It opens
  // its own store since SQLite connections must not be carried across fork; for the same reason
  // the store above is closed before Spawn and the reader is opened after it. Ids run from `first`
  // to `first` + 999, so the two writers share none. The codes 2, 3 and 4 mark which step failed.
  const auto writer = [this](int first) {
    return [this, first] {
      OpenOutcome outcome = HistoryStore::Open(path, OpenMode::Write);
      if (!outcome.store) return 2;
      const int64_t pass = outcome.store->BeginPass(kDay);
      for (int i = 0; i < 1000; ++i) {
        const std::string id = std::to_string(first + i);
        if (!outcome.store->RecordApplication(pass, Sent(id, kDay + i, HistoryVerdict::Success, KnownState::Applied))) return 3;
      }
      return outcome.store->EndPass(pass, PassRecord{}) ? 0 : 4;
    };
  };
  const pid_t a = Spawn(writer(100000));
  const pid_t b = Spawn(writer(200000));
  auto reader = OpenOrFail(path, OpenMode::Read);
  ASSERT_TRUE(reader);
  int64_t seen = 0;
  int reads = 0;
  // The limit on reads ends the loop if a writer fails and 2000 is not reached. Leaving early is
  // no failure in itself: both children are waited for before the exact counts are checked.
  while (seen < 2000 && reads < 100000) {
    const int64_t now = Count(*reader);
    ASSERT_GE(now, seen);  // a reader sees whole commits only, never fewer
    seen = now;
    ++reads;
  }
  EXPECT_TRUE(Succeeded(a));
  EXPECT_TRUE(Succeeded(b));
  EXPECT_EQ(Count(*reader), 2000);
  EXPECT_EQ(Count(*reader, HistoryVerdict::Success), 2000);
  EXPECT_EQ(reader->KnownStates({"100000", "100999", "200000", "200999"}).size(), 4u);
  EXPECT_EQ(reader->Summary(kDay, kDay + kDayMs).passes, 2);
}

TEST_F(StoreTest, AReadingIsClaimedOncePerGapAndAWinIsToldOnce) {
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  auto other = OpenOrFail(path);  // another process of the folder
  ASSERT_TRUE(other);
  constexpr int64_t kGap = 3 * 3600 * 1000;
  int64_t id = 0;
  ASSERT_TRUE(store->ClaimWinReading(kDay, kGap, &id));
  int64_t otherId = 0;
  EXPECT_FALSE(other->ClaimWinReading(kDay + 1000, kGap, &otherId)) << "claimed already";
  WonTrial win;
  win.activityId = "7";
  win.name = Gbk("保温杯");
  win.priceCents = 5900;
  win.firstSeenMs = kDay;
  ASSERT_TRUE(store->FinishWinReading(id, true, {win}, kDay + 2000));
  // The gap runs from the claim at kDay, not from the end of the reading at kDay + 2000: one
  // millisecond short of kDay + kGap is refused, and kDay + kGap itself is granted below.
  EXPECT_FALSE(other->ClaimWinReading(kDay + kGap - 1, kGap, &otherId));

  // A reading that does not count (a stop) keeps its wins and leaves the next one due.
  ASSERT_TRUE(other->ClaimWinReading(kDay + kGap, kGap, &otherId));
  WonTrial later = win;
  later.activityId = "8";
  later.firstSeenMs = kDay + kGap;
  ASSERT_TRUE(other->FinishWinReading(otherId, false, {later}, kDay + kGap));
  // The reading before ended with `false`, so this claim is granted 1 ms later, well inside the
  // gap. Win 8, found in that reading, is kept all the same.
  ASSERT_TRUE(other->ClaimWinReading(kDay + kGap + 1, kGap, &otherId));
  win.firstSeenMs = kDay + kGap;  // seen again: keeps its first sight
  ASSERT_TRUE(other->FinishWinReading(otherId, true, {win}, kDay + kGap + 1));

  // Untold until marked, whoever asks; marking one leaves the other.
  std::vector<WonTrial> untold = other->UntoldWins();
  ASSERT_EQ(untold.size(), 2u);
  // Untold wins come oldest sight first, 7 and then 8, while Wins() below gives the newest first
  // and has 7 at index 1. Names of wins come back as GBK, unlike those of applications.
  EXPECT_EQ(untold[0].activityId, "7");
  EXPECT_EQ(untold[0].firstSeenMs, kDay);
  EXPECT_EQ(GbkToUtf8(untold[0].name), "保温杯");
  EXPECT_EQ(store->UntoldWins().size(), 2u);
  ASSERT_TRUE(other->MarkWinsTold({"7"}, kDay + kGap + 5));
  ASSERT_TRUE(store->MarkWinsTold({"7"}, kDay + kGap + 9)) << "told already: keeps its time";
  untold = store->UntoldWins();
  ASSERT_EQ(untold.size(), 1u);
  EXPECT_EQ(untold[0].activityId, "8");
  ASSERT_TRUE(store->MarkWinsTold({"8"}, kDay + kGap + 6));
  EXPECT_TRUE(store->UntoldWins().empty());
  const std::vector<WonTrial> kept = store->Wins(std::nullopt);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].activityId, "7");
  EXPECT_EQ(kept[1].toldAtMs, kDay + kGap + 5);
  EXPECT_EQ(kept[1].priceCents, 5900);
}

TEST_F(StoreTest, AWinKeepsItsDeadlineStaysUnclaimedUntilClaimedOrPastItAndAVersion2FileIsUpgraded) {
  {
    // A file of the program before deadlines, with a reading that never ended.
    auto old = OpenOrFail(path, OpenMode::Write, {HistoryMigrations()[0], HistoryMigrations()[1]});
    ASSERT_TRUE(old);
    int64_t unfinished = 0;
    // A claim without its FinishWinReading, as when a program ends midway. After the upgrade
    // LastWinReadingMs must not take it for a reading.
    ASSERT_TRUE(old->ClaimWinReading(kDay - kDayMs, 1000, &unfinished));
  }
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->LastWinReadingMs(), std::nullopt);
  WonTrial plain;
  plain.activityId = "1";
  plain.name = Gbk("没说期限");
  plain.firstSeenMs = kDay;
  // Id 0 belongs to no claim: the win is stored, but no reading is left to measure a gap from, so
  // the claim 10 ms later succeeds under a gap of 1000 ms.
  ASSERT_TRUE(store->FinishWinReading(0, true, {plain}, kDay));
  int64_t id = 0;
  ASSERT_TRUE(store->ClaimWinReading(kDay + 10, 1000, &id));
  WonTrial soon;
  soon.activityId = "2";
  soon.name = Gbk("保温杯");
  soon.firstSeenMs = kDay + 10;
  soon.claimByMs = kDay + 7 * kDayMs;
  WonTrial claimed = soon;
  claimed.activityId = "3";
  // Win 3 has no deadline and is already claimed when first seen, so it must not turn up among the
  // unclaimed ones.
  claimed.claimByMs.reset();
  claimed.claimedAtMs = kDay + 10;
  ASSERT_TRUE(store->FinishWinReading(id, true, {soon, claimed}, kDay + 20));
  // The time given is the end of the reading, kDay + 20, not its claim at kDay + 10.
  EXPECT_EQ(store->LastWinReadingMs(), kDay + 20);

  const auto ids = [](const std::vector<WonTrial>& wins) {
    std::vector<std::string> out;
    for (const WonTrial& w : wins) out.push_back(w.activityId);
    return out;
  };
  EXPECT_EQ(ids(store->UnclaimedWins(kDay + kDayMs)), (std::vector<std::string>{"1", "2"}));
  // At the deadline itself a win already counts as past it. Win 1 has no deadline and stays
  // listed.
  EXPECT_EQ(ids(store->UnclaimedWins(kDay + 7 * kDayMs)), (std::vector<std::string>{"1"})) << "past its deadline";

  // Seen again later: the deadline counts from the first sight; then seen claimed.
  WonTrial again = soon;
  again.firstSeenMs = kDay + 3 * kDayMs;
  again.claimByMs = kDay + 10 * kDayMs;
  ASSERT_TRUE(store->FinishWinReading(0, true, {again}, kDay + 3 * kDayMs));
  // An id that is not stored does not make the call fail. Once marked, win 2 is left out even when
  // the question is put for kDay + kDayMs, a time before it was claimed.
  ASSERT_TRUE(store->MarkWinsClaimed({"2", "unknown"}, kDay + 4 * kDayMs));
  ASSERT_TRUE(store->MarkWinsClaimed({"2"}, kDay + 5 * kDayMs)) << "keeps the first time";
  EXPECT_EQ(ids(store->UnclaimedWins(kDay + kDayMs)), (std::vector<std::string>{"1"}));
  for (const WonTrial& w : store->Wins(std::nullopt)) {
    if (w.activityId != "2") continue;
    EXPECT_EQ(w.claimByMs, kDay + 7 * kDayMs);
    EXPECT_EQ(w.claimedAtMs, kDay + 4 * kDayMs);
  }
}

TEST_F(StoreTest, AnApplicationRecordedWithoutANameTakesTheNameALaterReadingLearnt) {
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  ApplicationRecord nameless = Sent("5", kDay, HistoryVerdict::Success);
  nameless.name.clear();
  ASSERT_TRUE(store->RecordApplication(0, nameless));
  ASSERT_TRUE(store->RecordApplication(0, Sent("6", kDay + 1, HistoryVerdict::Success)));
  // Id 5 has an empty name and takes the new one, id 6 keeps its own, and id 7 has no application
  // and gets none, hence the two rows at the end.
  ASSERT_TRUE(store->NameApplications({{"5", Gbk("小米手环 7")}, {"6", Gbk("别的名字")}, {"7", Gbk("没有记录")}}));
  std::map<std::string, std::string> names;
  for (const StoredApplication& a : store->Applications({})) names[a.activityId] = a.name;
  EXPECT_EQ(names["5"], "小米手环 7");
  EXPECT_EQ(names["6"], "保温杯 6") << "a name kept is not replaced";
  EXPECT_EQ(names.size(), 2u);
}

}  // namespace
}  // namespace bexol::history
