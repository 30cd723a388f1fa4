// The history at the size of years of a heavy user: fills a file with 1,000,000 applications
// (or --rows N) and prints the known-rows lookup of a pass, the time to record one
// application, the 30-day figures and the file size per application.
// build/bexol-bench-history [--rows N] [--keep PATH]
#include "bench_help.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "text/convert.h"

namespace {

using namespace bexol;
using Clock = std::chrono::steady_clock;

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kNowMs = 1797379200000;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One transaction of plain inserts: the fill is not what is measured.
bool Fill(const std::string& path, int rows) {
  history::OpenOutcome opened = history::HistoryStore::Open(path, history::OpenMode::Write);
  if (!opened.store) return false;
  opened.store.reset();
  history::SqliteDb db;
  std::string error;
  if (!db.Open(path, false, false, &error)) return false;
  db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF");
  db.Exec("BEGIN");
  history::SqliteStatement insert(db,
                                  "INSERT INTO applications (activity_id, name, price_cents, units, ends_at_ms, "
                                  "sent_at_ms, http_status, verdict, message) VALUES (?, ?, ?, ?, ?, ?, 200, ?, ?)");
  history::SqliteStatement known(db,
                                 "INSERT INTO known (activity_id, state, first_seen_ms, last_seen_ms) VALUES (?1, ?2, "
                                 "?3, ?3) ON CONFLICT (activity_id) DO UPDATE SET last_seen_ms = excluded.last_seen_ms");
  std::mt19937_64 random(1);
  const int64_t span = int64_t{4} * 365 * kDayMs;  // four years
  const std::string names[] = {"欧莱雅 洗面奶 氨基酸 100g", "恒都 海鲜大礼包 2kg", "小米手环 7 NFC 版",
                               "保温杯 不锈钢 500ml 男女通用", "洗衣凝珠 30 颗 持久留香"};
  const std::string messages[] = {"申请成功！请耐心等待审核结果", "您已提交过申请，不能重复申请", "操作过于频繁，请稍后再试",
                                  "该试用仅限会员申请"};
  for (int i = 0; i < rows; ++i) {
    const int64_t sent = kNowMs - span + span * i / rows;
    const std::string id = std::to_string(300000 + (i * 7919) % (rows / 2 + 1));
    const int verdict = static_cast<int>(random() % 10 < 6 ? 0 : random() % 3 + 1);
    insert.Bind(1, id);
    insert.Bind(2, names[i % 5]);
    insert.Bind(3, std::optional<int64_t>(static_cast<int64_t>(random() % 50000)));
    insert.Bind(4, std::optional<int64_t>(static_cast<int64_t>(random() % 50 + 1)));
    insert.Bind(5, std::optional<int64_t>(sent + 5 * kDayMs));
    insert.Bind(6, sent);
    insert.Bind(7, static_cast<int64_t>(verdict));
    insert.Bind(8, messages[verdict == 0 ? 0 : verdict % 4]);
    if (!insert.Run()) return false;
    insert.Reset();
    known.Bind(1, id);
    known.Bind(2, static_cast<int64_t>(verdict == 0 ? 1 : 0));
    known.Bind(3, sent);
    if (!known.Run()) return false;
    known.Reset();
  }
  return db.Exec("COMMIT") && db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace

int main(int argc, char** argv) {
  if (bexol::bench::AnswersHelp(argc, argv, "usage: bexol-bench-history [--rows N] [--keep PATH]\n")) return 0;
  int rows = 1000000;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::max(1000, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bexol-bench-history";
  std::filesystem::create_directories(folder);
  const std::string path = keep.empty() ? (folder / history::kHistoryFileName).string() : keep;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);

  Clock::time_point start = Clock::now();
  if (!Fill(path, rows)) {
    std::fprintf(stderr, "cannot fill %s\n", path.c_str());
    return 1;
  }
  std::printf("fill: %d applications in %.1f s\n", rows, MillisecondsSince(start) / 1000);
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  std::printf("file size: %.1f MB, %.0f bytes per application (goal under 250)\n", bytes / 1e6, bytes / rows);

  start = Clock::now();
  history::OpenOutcome opened = history::HistoryStore::Open(path, history::OpenMode::Write);
  if (!opened.store) return 1;
  std::printf("open with quick_check: %.1f ms\n", MillisecondsSince(start));
  history::HistoryStore& store = *opened.store;

  std::vector<std::string> ids;
  for (int i = 0; i < 2000; ++i) ids.push_back(std::to_string(300000 + i * 397));
  start = Clock::now();
  const auto known = store.KnownStates(ids);
  std::printf("known rows of a 2,000-row pass: %.2f ms, %zu known (goal under 20 ms)\n", MillisecondsSince(start),
              known.size());

  std::vector<double> times;
  ApplicationRecord record;
  record.name = Gbk("保温杯 不锈钢 500ml 男女通用");
  record.message = Gbk("申请成功！请耐心等待审核结果");
  record.priceCents = 5900;
  record.units = 3;
  record.verdict = HistoryVerdict::Success;
  record.known = KnownState::Applied;
  for (int i = 0; i < 1000; ++i) {
    record.activityId = std::to_string(900000 + i);
    record.sentAtMs = kNowMs + i;
    start = Clock::now();
    if (!store.RecordApplication(0, record)) return 1;
    times.push_back(MillisecondsSince(start));
  }
  std::sort(times.begin(), times.end());
  std::printf("record one application (synchronous=NORMAL): median %.3f ms, 99th percentile %.3f ms (goal under 2 ms)\n",
              times[times.size() / 2], times[times.size() * 99 / 100]);

  start = Clock::now();
  const auto days = store.DailySummaries(kNowMs - 30 * kDayMs, kNowMs + kDayMs, 8 * 3600);
  std::printf("30-day figures: %.2f ms for %zu days (goal under 50 ms)\n", MillisecondsSince(start), days.size());

  start = Clock::now();
  history::ApplicationQuery page;
  const auto newest = store.Applications(page);
  std::printf("newest 5,000 applications: %.2f ms (%zu rows)\n", MillisecondsSince(start), newest.size());
  start = Clock::now();
  page.verdict = HistoryVerdict::Success;
  page.offset = 100000;
  page.limit = 200;
  store.Applications(page);
  std::printf("a page of 200 successes at offset 100,000: %.2f ms\n", MillisecondsSince(start));
  start = Clock::now();
  const int64_t all = store.CountApplications(bexol::history::ApplicationQuery{});
  std::printf("count of all %lld applications: %.2f ms\n", static_cast<long long>(all), MillisecondsSince(start));
  opened.store.reset();
  if (keep.empty()) std::filesystem::remove_all(folder);
  return 0;
}
