#include "history_fill.h"

#include <array>

#include "history/history_store.h"
#include "history/sqlite_db.h"

namespace bexol::bench {
namespace {

constexpr std::array<const char*, 12> kWords = {"智能", "家用", "便携", "无线", "蓝牙", "耳机",
                                                "保温杯", "电动牙刷", "加湿器", "收纳盒", "不锈钢", "大容量"};

struct VerdictText {
  HistoryVerdict verdict;
  const char* message;
};
// Out of every 20: 12 successes, 5 refusals, 2 throttled, 1 cap.
constexpr std::array<VerdictText, 20> kVerdicts = {{
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::Success, "申请成功！"},
    {HistoryVerdict::Refused, "您已申请过该商品，请勿重复申请"}, {HistoryVerdict::Success, "申请成功！"},
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::Throttled, "操作太频繁，请稍后再试"},
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::Refused, "该试用仅限会员申请"},
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::Success, "申请成功！"},
    {HistoryVerdict::Refused, "活动已结束"}, {HistoryVerdict::Success, "申请成功！"},
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::Refused, "仅限种草官申请"},
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::Throttled, "操作太频繁，请稍后再试"},
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::Refused, "您不符合申请条件"},
    {HistoryVerdict::Success, "申请成功！"}, {HistoryVerdict::DailyCap, "今日申请次数已达上限"},
}};

std::string NameOf(int64_t i) {
  std::string name = "【" + std::to_string(i % 97) + "期】";
  for (int64_t w = 0; w < 4; ++w) name += kWords[static_cast<size_t>((i / (w + 1) + w * 5) % 12)];
  return name + " " + std::to_string(i % 1000);
}

}  // namespace

FilledApplication FilledRow(int64_t i, int64_t count, int64_t newestMs) {
  FilledApplication row;
  row.activityId = std::to_string(5000000 + i * 7);
  if (i % 50 != 7) row.priceCents = (i * 7919) % 100000 + 100;
  row.sentAtMs = newestMs - (count - 1 - i) * kFillSpacingMs;
  row.verdict = i % 997 == 500 ? HistoryVerdict::NotLoggedIn : kVerdicts[static_cast<size_t>(i % 20)].verdict;
  return row;
}

std::string FillHistory(const std::string& path, int64_t count, int64_t newestMs) {
  {
    history::OpenOutcome made = history::HistoryStore::Open(path, history::OpenMode::Write);
    if (!made.store) return made.error;
  }
  history::SqliteDb db;
  std::string error;
  if (!db.Open(path, false, false, &error)) return error;
  // A new file has no pages worth a journal; WAL again once filled, as the program keeps it.
  if (!db.Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536", &error)) return error;
  {
    history::WriteTransaction transaction(db);
    if (!transaction.Began()) return db.Message();
    history::SqliteStatement pass(db,
                                  "INSERT INTO passes (id, started_at_ms, ended_at_ms, applied, end_reason, mode, "
                                  "front_end, report_line) VALUES (?, ?, ?, ?, 'done', 'loop', 'window', ?)");
    history::SqliteStatement insert(db,
                                    "INSERT INTO applications (pass_id, activity_id, name, price_cents, units, ends_at_ms, "
                                    "sent_at_ms, http_status, verdict, message) VALUES (?, ?, ?, ?, ?, ?, ?, 200, ?, ?)");
    if (!pass.Ok() || !insert.Ok()) return db.Message();
    for (int64_t i = 0; i < count; ++i) {
      const FilledApplication row = FilledRow(i, count, newestMs);
      const int64_t passId = i / kFillPassSize + 1;
      if (i % kFillPassSize == 0) {
        pass.Bind(1, passId);
        pass.Bind(2, row.sentAtMs);
        pass.Bind(3, row.sentAtMs + (kFillPassSize - 1) * kFillSpacingMs);
        pass.Bind(4, int64_t{kFillPassSize});
        pass.Bind(5, "本轮：采集 200，筛后 50，已申请 0，新申请 50，失败 0，结束：全部完成");
        if (!pass.Run()) return db.Message();
        pass.Reset();
      }
      insert.Bind(1, passId);
      insert.Bind(2, row.activityId);
      insert.Bind(3, NameOf(i));
      insert.Bind(4, row.priceCents);
      insert.Bind(5, i % 30 + 1);
      insert.Bind(6, row.sentAtMs + (i % 3) * 86400000 + 3600000);
      insert.Bind(7, row.sentAtMs);
      insert.Bind(8, static_cast<int64_t>(row.verdict));
      insert.Bind(9, row.verdict == HistoryVerdict::NotLoggedIn ? "请先登录" : kVerdicts[static_cast<size_t>(i % 20)].message);
      if (!insert.Run()) return db.Message();
      insert.Reset();
    }
    if (!transaction.Commit(&error)) return error;
  }
  return db.Exec("PRAGMA journal_mode=WAL", &error) ? "" : error;
}

}  // namespace bexol::bench
