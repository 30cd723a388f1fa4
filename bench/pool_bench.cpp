// The thread pool: time from Submit to the task starting on a worker, and the round trip
// of a burst of page-sized submissions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "concurrency/thread_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

// One task at a time: Submit, then wait until the worker has started it.
void BM_PoolSubmitToRun(benchmark::State& state) {
  bexol::ThreadPool pool;
  if (!pool.Start(static_cast<int32_t>(state.range(0)))) {
    state.SkipWithError("pool did not start");
    return;
  }
  std::atomic<int64_t> startedAt{0};
  for (auto _ : state) {
    startedAt.store(0);
    const auto submitted = Clock::now();
    pool.Submit([&startedAt](int32_t, int32_t) {
      startedAt.store(Clock::now().time_since_epoch().count());
      startedAt.notify_one();
    });
    startedAt.wait(0);
    const auto ran = Clock::time_point(Clock::duration(startedAt.load()));
    state.SetIterationTime(std::chrono::duration<double>(ran - submitted).count());
  }
  pool.Stop(1);
}
BENCHMARK(BM_PoolSubmitToRun)->Arg(1)->Arg(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 34 page tasks of no work, submitted together; until the pool is idle again.
void BM_PoolBurstOfPages(benchmark::State& state) {
  bexol::ThreadPool pool;
  if (!pool.Start(5)) {
    state.SkipWithError("pool did not start");
    return;
  }
  std::atomic<int> done{0};
  for (auto _ : state) {
    done.store(0);
    for (int32_t page = 1; page <= 34; ++page) {
      pool.Submit([&done](int32_t, int32_t) {
        if (done.fetch_add(1) + 1 == 34) done.notify_one();
      }, page);
    }
    for (int seen = done.load(); seen != 34; seen = done.load()) done.wait(seen);
  }
  pool.Stop(1);
}
BENCHMARK(BM_PoolBurstOfPages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
