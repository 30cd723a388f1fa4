/*
 * Exercises a thread pool through its whole life: starting workers, accepting tasks, stopping in
 * several modes, starting again and sharing one pool between copies. Several cases first park the
 * single worker at a Gate through HeldPool, so that tasks submitted afterwards stay queued while
 * the test reads counts and calls Stop. The gate is then opened either from the message pump that
 * Stop calls while it waits, or after Stop has returned. Results that another thread brings about
 * are read after a stop that waited for the tasks, or polled with Eventually.
 */
#include "concurrency/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bexol {
namespace {

// A door that tasks wait at until the test opens it.
class Gate {
 public:
  void Open() {
    {
      // The flag changes under the mutex, so a task that has just seen it false cannot miss the
      // notification before it starts to wait. The inner scope releases the lock first, so woken
      // tasks need not block on it again.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    // The predicate covers both a spurious wake-up and a gate that was opened before the task
    // arrived. Nothing sets the flag back, so later callers pass straight through.
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// For outcomes that another thread brings about in its own time.
template <typename Condition>
bool Eventually(Condition condition) {
  // A steady clock keeps a change of the system time from moving the deadline. The condition is
  // tested before the clock, so a true condition returns at once and the 20 seconds are spent only
  // when a test fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One worker held by a gate task, with `queued` counting tasks waiting behind it.
struct HeldPool {
  ~HeldPool() { gate.Open(); }  // never leave a worker at the gate when a check failed

  ThreadPool pool;
  Gate gate;
  std::atomic<int> ran{0};

  // An ASSERT in here leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // end the test as well.
  void StartHeld(int queued) {
    ASSERT_TRUE(pool.Start(1));
    ASSERT_TRUE(pool.Submit([this](int32_t, int32_t) { gate.Pass(); }));
    // Until the worker has taken the gate task, that task may still sit in the queue and be
    // counted with the others. Waiting for one busy worker makes QueuedCount equal `queued`
    // exactly.
    ASSERT_TRUE(Eventually([this] { return pool.BusyCount() == 1; }));
    for (int i = 0; i < queued; ++i) ASSERT_TRUE(pool.Submit([this](int32_t, int32_t) { ran.fetch_add(1); }));
  }
};

TEST(ThreadPool, StartCountsAndStartTwice) {
  // An empty count stands for Start() without an argument, which must give 5 workers. Counts below
  // one are raised, so 0 and -3 both give 1.
  const struct {
    std::optional<int32_t> count;
    int32_t workers;
  } cases[] = {{std::nullopt, 5}, {0, 1}, {-3, 1}, {2, 2}};
  for (const auto& c : cases) {
    // The 99 is just a label for the empty count in failure messages.
    SCOPED_TRACE(c.count.value_or(99));
    ThreadPool pool;
    ASSERT_TRUE(c.count ? pool.Start(*c.count) : pool.Start());
    EXPECT_EQ(pool.State(), PoolState::Running);
    EXPECT_EQ(pool.WorkerCount(), c.workers);
    EXPECT_EQ(pool.IdleWorkers(), c.workers);
    // A second start is refused and must leave the count alone: 7 is in no case the expected
    // number.
    EXPECT_FALSE(pool.Start(7));
    EXPECT_EQ(pool.WorkerCount(), c.workers);
    EXPECT_TRUE(pool.Stop());
    EXPECT_EQ(pool.State(), PoolState::Stopped);
    EXPECT_EQ(pool.WorkerCount(), 0);
  }
}

TEST(ThreadPool, StackSizes) {
  // Positive requests are rounded down to a multiple of 4096, with 8192 as the least: 5000 falls
  // to 4096 and is raised to 8192, while 70000 becomes 17 * 4096 = 69632. Zero and negative
  // requests give 0 instead of that minimum.
  const struct {
    int64_t requested;
    int64_t reservation;
  } cases[] = {{5000, 8192}, {10000, 8192}, {70000, 69632}, {0, 0}, {-1, 0}, {8192, 8192}, {81921, 81920}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(ThreadPool::StackReservation(c.requested), c.reservation);
    ThreadPool pool;
    ASSERT_TRUE(pool.Start(1, {}, c.requested));
    std::atomic<int> sum{0};
    ASSERT_TRUE(pool.Submit([&sum](int32_t a, int32_t b) {
      // Volatile makes the compiler carry out the reads and writes, so the array really is used on
      // the worker's stack.
      volatile char scratch[4096] = {};  // a task may use a few KiB of its stack
      scratch[a] = static_cast<char>(b);
      sum.fetch_add(scratch[a] + a);
    }, 5, 7));
    EXPECT_TRUE(pool.Stop(1));
    // With a = 5 and b = 7 the task stores 7 at index 5 and adds 7 + 5.
    EXPECT_EQ(sum.load(), 12);
  }
}

TEST(ThreadPool, SubmitOnlyWhileRunning) {
  const auto task = [](int32_t, int32_t) {};
  {
    ThreadPool pool;
    EXPECT_FALSE(pool.Submit(task));
    EXPECT_TRUE(pool.IsIdle());  // never started
    EXPECT_EQ(pool.QueuedCount(), 0);
  }

  HeldPool held;
  ASSERT_NO_FATAL_FAILURE(held.StartHeld(0));
  // Empty tasks are refused even by a running pool. The queue reads 0 because the gate task is
  // already with the worker.
  EXPECT_FALSE(held.pool.Submit(nullptr));
  EXPECT_FALSE(held.pool.SubmitAddress(nullptr));
  EXPECT_EQ(held.pool.QueuedCount(), 0);

  int pumped = 0;
  bool refusedWhileStopping = false;
  // The pump runs inside Stop, which is where a waiting stop can be seen in the Stopping state. It
  // must also open the gate, as the worker that Stop waits for is held there. Later calls do
  // nothing, so the result of the first one stands.
  EXPECT_TRUE(held.pool.Stop(0, 0, [&] {
    if (++pumped > 1) return;
    refusedWhileStopping =
        held.pool.State() == PoolState::Stopping && !held.pool.Submit(task) && held.pool.QueuedCount() == 0;
    held.gate.Open();
  }));
  EXPECT_TRUE(refusedWhileStopping);
  EXPECT_FALSE(held.pool.Submit(task));
  EXPECT_EQ(held.pool.QueuedCount(), 0);
}

TEST(ThreadPool, StopModesWithQueuedTasks) {
  // Mode 1 runs the three queued tasks before the workers end, and mode 0 drops them. The unknown
  // modes 7 and -1 must behave like mode 0.
  const struct {
    int32_t mode;
    int ran;
  } cases[] = {{0, 0}, {1, 3}, {7, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    HeldPool held;
    ASSERT_NO_FATAL_FAILURE(held.StartHeld(3));
    EXPECT_EQ(held.pool.QueuedCount(), 3);
    EXPECT_EQ(held.pool.IdleWorkers(), 0);  // queued tasks do not lower it
    EXPECT_FALSE(held.pool.IsIdle());
    int pumped = 0;
    EXPECT_TRUE(held.pool.Stop(c.mode, 0, [&] {
      // Opening the gate before Stop would let the worker run the queued tasks, and mode 0 could
      // no longer be told from mode 1.
      if (++pumped == 1) held.gate.Open();
    }));
    EXPECT_EQ(held.ran.load(), c.ran);
    EXPECT_EQ(held.pool.State(), PoolState::Stopped);
    EXPECT_EQ(held.pool.QueuedCount(), 0);
    EXPECT_EQ(held.pool.WorkerCount(), 0);
    EXPECT_TRUE(held.pool.IsIdle());
  }
}

TEST(ThreadPool, StopModesThatDoNotWait) {
  // Both modes return while the worker is still held. Mode 2 drops the two queued tasks, mode 3
  // still runs them once the gate opens.
  const struct {
    int32_t mode;
    int ran;
  } cases[] = {{2, 0}, {3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    HeldPool held;
    ASSERT_NO_FATAL_FAILURE(held.StartHeld(2));
    EXPECT_TRUE(held.pool.Stop(c.mode));
    EXPECT_EQ(held.pool.State(), PoolState::Stopping);
    EXPECT_FALSE(held.pool.Stop());  // already stopping
    EXPECT_FALSE(held.pool.Start());
    held.gate.Open();
    EXPECT_TRUE(Eventually([&] { return held.pool.State() == PoolState::Stopped; }));
    EXPECT_EQ(held.ran.load(), c.ran);
    EXPECT_EQ(held.pool.QueuedCount(), 0);
  }
}

TEST(ThreadPool, StopTimeOutStillStopsLater) {
  for (const bool pumping : {false, true}) {
    SCOPED_TRACE(pumping);
    HeldPool held;
    ASSERT_NO_FATAL_FAILURE(held.StartHeld(1));
    const MessagePump pump = pumping ? MessagePump([] {}) : MessagePump();
    // The gate stays shut for the whole 30 ms, so the wait must end with false, with an empty pump
    // as with one that does nothing. The stop itself goes on in mode 1, which is why the queued
    // task still runs afterwards.
    EXPECT_FALSE(held.pool.Stop(1, 30, pump));
    held.gate.Open();
    EXPECT_TRUE(Eventually([&] { return held.pool.State() == PoolState::Stopped; }));
    EXPECT_EQ(held.ran.load(), 1);
  }
}

TEST(ThreadPool, StopOnAStoppedPoolAndStartAgain) {
  ThreadPool pool;
  // Stopping a pool that was never started counts as success.
  EXPECT_TRUE(pool.Stop());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(pool.Start(2));
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.Submit([&ran](int32_t, int32_t) { ran.fetch_add(1); }));
    // Mode 1 returns after all ten tasks have run, so none of them can touch `ran` after the
    // round's local variable is gone.
    EXPECT_TRUE(pool.Stop(1));
    EXPECT_EQ(ran.load(), 10);
    EXPECT_TRUE(pool.Stop());
  }
}

TEST(ThreadPool, OneWorkerRunsTasksInOrderWithTheirArguments) {
  ThreadPool pool;
  ASSERT_TRUE(pool.Start(1));
  std::vector<int32_t> seen;  // written by the one worker only
  for (int32_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(pool.Submit([&seen](int32_t first, int32_t second) { seen.push_back(first * 1000 + second); }, i, -i));
  }
  ASSERT_TRUE(pool.Stop(1));
  ASSERT_EQ(seen.size(), 100u);
  // For i = 3 the task stores 3 * 1000 - 3 = 2997; swapped arguments would give -2997, and a
  // changed order would put the value at another index.
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i * 1000 - i);
}

// A plain function cannot capture a local counter, so the sum lives at namespace scope and the
// test resets it before use.
std::atomic<int> addressRuns{0};
void CountPage(int32_t page, int32_t) { addressRuns.fetch_add(page); }

TEST(ThreadPool, SubmitAddressRunsAPlainFunction) {
  ThreadPool pool;
  ASSERT_TRUE(pool.Start(2));
  addressRuns.store(0);
  ASSERT_TRUE(pool.SubmitAddress(&CountPage, 4));
  ASSERT_TRUE(pool.SubmitAddress(&CountPage, 5));
  ASSERT_TRUE(pool.Stop(1));
  EXPECT_EQ(addressRuns.load(), 9);
}

TEST(ThreadPool, StartAndStopProcessMessages) {
  ThreadPool pool;
  int pumped = 0;
  ASSERT_TRUE(pool.Start(3, [&pumped] { ++pumped; }));
  EXPECT_GE(pumped, 3);  // once after every thread created
  EXPECT_TRUE(pool.Stop(0, 0, [&pumped] { ++pumped; }));
}

TEST(ThreadPool, CopiesShareAndTheLastOneStopsWithoutWaiting) {
  // The queued task holds a second reference to the marker. The count falls back to 1 when that
  // task object is destroyed, which shows that the queue was released although the task did not
  // run.
  auto marker = std::make_shared<int>(0);
  std::atomic<int> ran{0};
  Gate gate;
  std::atomic<bool> held{false};
  {
    ThreadPool pool;
    ASSERT_TRUE(pool.Start(1));
    {
      ThreadPool copy = pool;
      EXPECT_EQ(copy.WorkerCount(), 1);
      ASSERT_TRUE(copy.Submit([&](int32_t, int32_t) {
        held.store(true);
        gate.Pass();
      }));
    }
    EXPECT_EQ(pool.State(), PoolState::Running);  // a copy's end stops nothing
    // Once the worker is known to be inside the gate task, the next task is certain to stay in the
    // queue.
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    ASSERT_TRUE(pool.Submit([&ran, marker](int32_t, int32_t) { ran.fetch_add(1); }));
  }
  // The last copy ended at the brace above with its worker still held. Had its destructor waited
  // for the worker, this line would not be reached.
  gate.Open();
  // The queued task is dropped with the queue, never run.
  EXPECT_TRUE(Eventually([&] { return marker.use_count() == 1; }));
  EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace bexol
