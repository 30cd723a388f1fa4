#include "trial/page_collection.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "concurrency/named_lock.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "text/convert.h"
#include "trial/apply_pacing.h"

namespace bexol {
namespace {

// How long one wait for room in the queue or for the last page lasts. The wait is a pumping
// wait, so the workers' table calls are served at once; only a finished task is noticed up
// to this late, which the pages queued ahead of the workers make up for. Waking every few
// milliseconds cost the GUI thread more than the table did.
constexpr int kPaceMilliseconds = 20;

}  // namespace

CollectionOutcome CollectPages(Context& context, Desk& desk, const PageCollection& collection) {
  ThreadPool& pool = context.Pool();
  CollectionOutcome outcome;
  outcome.pages = collection.pageCount;
  // Shared with the tasks: one that is still running after a stop may outlive this call.
  const auto pagesRead = std::make_shared<std::atomic<int>>(0);
  desk.ClearTable();
  context.SetRowCounter(0);
  desk.SetEnabled(controls::kCollectButton, false);
  desk.SetProgress(0);
  // A range of 0..0 is Qt's busy bar, which would animate until the next collection.
  const int maximum = std::max(collection.pageCount, 1);
  desk.SetProgressRange(0, maximum);
  desk.AppendLog(Gbk("采集开始。。。\r\n"));

  // The bar counts the pages whose task has ended (their rows are in the table), not the
  // pages handed out: those are all out long before the last rows arrive, and a bar that
  // sat full through the wait would not tell how far the collection is. Shared with the
  // tasks, since a stopped collection leaves without waiting for them.
  const auto finished = std::make_shared<std::atomic<int>>(0);
  int shown = 0;
  const auto showFinished = [&] {
    const int now = finished->load();
    if (now == shown) return;
    shown = now;
    desk.SetProgress(now);
  };

  // Every wait below ends with the stop request; a refused page ends the submitting (a pool
  // that is not running yet or any more would refuse every later page too).
  int throttledSeen = 0;
  // A page the shop answered with its home page: the shop wants fewer requests, so the
  // pages still to go wait the application back-off (doubled each time), and the
  // applications of this pass keep it too.
  const auto backOffIfThrottled = [&](bool wait) {
    const int throttled = collection.throttledPages->load();
    if (throttled == throttledSeen) return;
    throttledSeen = throttled;
    NoteApplicationAnswer(context, ApplyVerdict::Throttled);
    const int64_t gap = ApplicationGap(context);
    desk.AppendLog(Gbk("采集受限：商店返回首页，间隔 ") + std::to_string(gap / 1000) + Gbk(" 秒\r\n"));
    if (wait) context.Pause(desk, gap, 0);
  };

  int page = 1;
  while (page <= collection.pageCount && !context.StopRequested()) {
    backOffIfThrottled(true);
    if (context.StopRequested()) break;
    // One page queued per worker: a worker that finishes never waits for the next wake.
    const int32_t workers = pool.WorkerCount();
    if (workers == 0 || pool.IdleWorkers() > 0 || pool.QueuedCount() < workers) {
      const auto counted = [task = collection.task, finished, pagesRead](int32_t first, int32_t) {
        if (task(first)) pagesRead->fetch_add(1);
        finished->fetch_add(1);
      };
      if (!pool.Submit(counted, page)) {
        desk.AppendLog(Gbk("采集中止：线程池未就绪\r\n"));
        break;
      }
      ++page;
      desk.ProcessEvents();
    } else {
      desk.WaitPumping(kPaceMilliseconds);
    }
    showFinished();
  }

  desk.AppendLog(Gbk("采集完成。。。载入中。。。\r\n"));
  while (!pool.IsIdle() && !context.StopRequested()) {
    desk.WaitPumping(kPaceMilliseconds);
    showFinished();
  }
  if (context.StopRequested()) return outcome;
  backOffIfThrottled(false);  // the applications still keep the longer gap
  outcome.pagesRead = pagesRead->load();
  outcome.pagesThrottled = collection.throttledPages->load();
  showFinished();
  // A collection without pages has nothing to wait for: its bar ends full as well.
  if (page > collection.pageCount && shown < maximum) desk.SetProgress(maximum);
  desk.AppendLog(Gbk("载入完成，") + std::to_string(desk.RowCount()) + "\r\n");
  if (!collection.fitBeforeEnabling) desk.SetEnabled(controls::kCollectButton, true);
  for (int column : collection.fitColumns) desk.FitColumn(column);
  if (collection.fitBeforeEnabling) desk.SetEnabled(controls::kCollectButton, true);
  return outcome;
}

void AppendNumberedRows(Context& context, Desk& desk, std::vector<TableRow> rows) {
  if (rows.empty() || context.StopRequested()) return;
  NamedLockHold hold(context.Lock());
  if (context.StopRequested()) return;  // a task that sees the stop leaves the table alone
  for (TableRow& row : rows) row[0] = std::to_string(context.RaiseRowCounter());
  desk.AppendRows(rows);
}

}  // namespace bexol
