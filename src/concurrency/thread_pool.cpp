#include "concurrency/thread_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

#include "concurrency/auto_reset_event.h"
#include "concurrency/blocking_fifo.h"

namespace bexol {

namespace {

// A task packet, or the stop packet: no routine and -1 for both arguments. It is never run.
struct Packet {
  TaskRoutine routine;
  int32_t first = -1;
  int32_t second = -1;
};

using Port = BlockingFifo<Packet>;

constexpr int32_t kStopped = static_cast<int32_t>(PoolState::Stopped);
constexpr int32_t kRunning = static_cast<int32_t>(PoolState::Running);
constexpr int32_t kStarting = static_cast<int32_t>(PoolState::Starting);
constexpr int32_t kStopping = static_cast<int32_t>(PoolState::Stopping);
constexpr int64_t kStackGranule = 64 * 1024;

}  // namespace

struct ThreadPoolCore {
  std::atomic<int32_t> state{kStopped};
  std::atomic<int32_t> accepting{0};
  std::atomic<int32_t> workers{0};
  std::atomic<int32_t> busy{0};
  std::atomic<int32_t> queued{0};

  // Guards swapping the port and the event (never held while a task runs).
  std::mutex handles;
  std::shared_ptr<Port> queuePort;
  std::shared_ptr<AutoResetEvent> signalEvent;
};

namespace {

struct WorkerStart {
  std::shared_ptr<ThreadPoolCore> core;
  std::shared_ptr<Port> port;  // the queue of the Start that made this thread
};

void WorkerLoop(ThreadPoolCore& core, const std::shared_ptr<Port>& port) {
  std::shared_ptr<AutoResetEvent> event;
  {
    std::lock_guard lock(core.handles);
    if (core.queuePort != port) return;  // a late thread of a start that has given up
    // A Stop has counted the workers already: a thread this late would get no stop packet.
    if (core.state.load() == kStopping) return;
    core.workers.fetch_add(1);
    event = core.signalEvent;
  }
  if (event) event->Set();

  for (;;) {
    std::optional<Packet> packet = port->Take();
    // A task taken once the pool stopped accepting is dropped, not run.
    if (!packet || core.accepting.load() != 1 || !packet->routine) break;
    core.busy.fetch_add(1);
    core.queued.fetch_sub(1);
    packet->routine(packet->first, packet->second);
    core.busy.fetch_sub(1);
  }

  std::shared_ptr<Port> oldPort;
  std::shared_ptr<AutoResetEvent> oldEvent;
  {
    std::lock_guard lock(core.handles);
    if (core.workers.fetch_sub(1) - 1 != 0 || core.queuePort != port) return;
    // The last worker cleans up; the state turns 0 before the event is set, so a waiting
    // Stop that wakes always sees it.
    oldPort = std::exchange(core.queuePort, nullptr);
    oldEvent = std::exchange(core.signalEvent, nullptr);
    core.accepting.store(0);
    core.workers.store(0);
    core.busy.store(0);
    core.queued.store(0);
    core.state.exchange(kStopped);
  }
  oldPort->Close();  // tasks still queued are discarded with it
  if (oldEvent) oldEvent->Set();
}

void* WorkerEntry(void* argument) {
  const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
  WorkerLoop(*start->core, start->port);
  return nullptr;
}

// Thread attributes for detached workers; destroyed with the owner.
class WorkerAttributes {
 public:
  explicit WorkerAttributes(int64_t stackBytes) {
    ok_ = pthread_attr_init(&attributes_) == 0;
    if (!ok_) return;
    ok_ = pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED) == 0;
    if (ok_ && stackBytes > 0) ok_ = pthread_attr_setstacksize(&attributes_, static_cast<size_t>(stackBytes)) == 0;
  }
  ~WorkerAttributes() { pthread_attr_destroy(&attributes_); }
  WorkerAttributes(const WorkerAttributes&) = delete;
  WorkerAttributes& operator=(const WorkerAttributes&) = delete;

  bool Ok() const { return ok_; }
  const pthread_attr_t* Get() const { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  bool ok_ = false;
};

bool CreateWorker(const std::shared_ptr<ThreadPoolCore>& core, const std::shared_ptr<Port>& port,
                  const WorkerAttributes& attributes) {
  if (!attributes.Ok()) return false;
  auto start = std::make_unique<WorkerStart>(WorkerStart{core, port});
  pthread_t thread{};
  if (pthread_create(&thread, attributes.Get(), &WorkerEntry, start.get()) != 0) return false;
  start.release();  // the thread owns it now
  return true;
}

void Pump(const MessagePump& pumpMessages) {
  if (pumpMessages) pumpMessages();
}

// The stack a thread really gets: a whole number of granules, never below the platform minimum.
int64_t ThreadStackBytes(int64_t reservation) {
  if (reservation <= 0) return 0;
  int64_t bytes = (reservation + kStackGranule - 1) / kStackGranule * kStackGranule;
  const long minimum = sysconf(_SC_THREAD_STACK_MIN);
  bytes = std::max<int64_t>(bytes, std::max<int64_t>(minimum > 0 ? minimum : 0, PTHREAD_STACK_MIN));
  return bytes;
}

bool StopPool(const std::shared_ptr<ThreadPoolCore>& pool, int32_t mode, int32_t timeoutMs,
              const MessagePump& pumpMessages) {
  ThreadPoolCore& core = *pool;
  int32_t expected = kRunning;
  if (!core.state.compare_exchange_strong(expected, kStopping)) return expected == kStopped;
  if (mode < 0 || mode > 3) mode = 0;

  std::shared_ptr<AutoResetEvent> event;
  std::shared_ptr<Port> port;
  int32_t workers = 0;
  {
    std::lock_guard lock(core.handles);
    if (mode <= 1) {
      event = std::make_shared<AutoResetEvent>();
      core.signalEvent = event;
    }
    port = core.queuePort;
    // Counted under the same lock as a joining worker, which then sees the stop.
    workers = core.workers.load();
  }
  if (mode == 0 || mode == 2) core.accepting.store(0);

  for (int32_t i = 0; i < workers; ++i) {
    if (port) port->Post(Packet{});
    if ((i + 1) % 100 == 0) Pump(pumpMessages);
  }
  if (mode >= 2) return true;

  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  const auto limit = std::chrono::milliseconds(timeoutMs);
  if (pumpMessages) {
    while (core.state.load() == kStopping) {
      if (timeoutMs > 0 && Clock::now() - began > limit) return false;
      event->Wait(std::chrono::milliseconds(20));
      pumpMessages();
    }
  } else if (timeoutMs < 1) {
    while (core.state.load() == kStopping) event->Wait();
  } else {
    while (core.state.load() == kStopping) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(began + limit - Clock::now());
      if (left.count() <= 0 || (!event->Wait(left) && core.state.load() == kStopping)) return false;
    }
  }
  return true;
}

}  // namespace

// The last copy of a pool stops it without waiting; running tasks end on their own.
struct ThreadPool::Owner {
  std::shared_ptr<ThreadPoolCore> core = std::make_shared<ThreadPoolCore>();
  Owner() = default;
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { StopPool(core, 2, 0, {}); }
};

ThreadPool::ThreadPool() : owner_(std::make_shared<Owner>()) {}

int64_t ThreadPool::StackReservation(int64_t requested) {
  if (requested <= 0) return 0;
  if (requested < 8192) return 8192;
  return requested - requested % 4096;
}

bool ThreadPool::Start(int32_t threadCount, const MessagePump& pumpMessages, int64_t stackSize) {
  const std::shared_ptr<ThreadPoolCore>& pool = owner_->core;
  ThreadPoolCore& core = *pool;
  int32_t expected = kStopped;
  if (!core.state.compare_exchange_strong(expected, kStarting)) return false;

  const int32_t count = std::max(threadCount, 1);
  const WorkerAttributes attributes(ThreadStackBytes(StackReservation(stackSize)));
  auto event = std::make_shared<AutoResetEvent>();
  auto port = std::make_shared<Port>();
  {
    std::lock_guard lock(core.handles);
    core.signalEvent = event;
    core.queuePort = port;
  }
  core.accepting.store(1);
  core.workers.store(0);
  core.busy.store(0);
  core.queued.store(0);

  int32_t created = 0;
  int failures = 0;
  for (int32_t i = 0; i < count && failures < 5; ++i) {
    if (CreateWorker(pool, port, attributes)) {
      ++created;
      failures = 0;
    } else {
      ++failures;
    }
    Pump(pumpMessages);
  }

  if (created > 0) {
    // Workers that start together may set the auto-reset event only once: wait again
    // until they have all reported or a wait times out.
    const std::chrono::milliseconds timeout(static_cast<int64_t>(created) * 2 + 1000);
    while (event->Wait(timeout) && core.workers.load() < created) Pump(pumpMessages);
  }

  {
    std::lock_guard lock(core.handles);
    core.signalEvent.reset();
    if (core.workers.load() == 0) {
      core.accepting.store(0);
      core.queuePort.reset();
      port->Close();  // threads that start later find the queue gone and leave
      core.state.store(kStopped);
      return false;
    }
  }
  core.state.exchange(kRunning);
  return true;
}

bool ThreadPool::Stop(int32_t mode, int32_t timeoutMs, const MessagePump& pumpMessages) {
  return StopPool(owner_->core, mode, timeoutMs, pumpMessages);
}

bool ThreadPool::Submit(TaskRoutine routine, int32_t first, int32_t second) {
  if (!routine) return false;
  ThreadPoolCore& core = *owner_->core;
  std::lock_guard lock(core.handles);
  if (core.state.load() != kRunning || !core.queuePort) return false;
  core.queued.fetch_add(1);
  if (!core.queuePort->Post(Packet{std::move(routine), first, second})) {
    core.queued.fetch_sub(1);
    return false;
  }
  return true;
}

bool ThreadPool::SubmitAddress(TaskFunction* routine, int32_t first, int32_t second) {
  if (routine == nullptr) return false;
  return Submit(TaskRoutine(routine), first, second);
}

int32_t ThreadPool::IdleWorkers() const { return owner_->core->workers.load() - owner_->core->busy.load(); }
int32_t ThreadPool::BusyCount() const { return owner_->core->busy.load(); }
int32_t ThreadPool::QueuedCount() const { return owner_->core->queued.load(); }
int32_t ThreadPool::WorkerCount() const { return owner_->core->workers.load(); }
bool ThreadPool::IsIdle() const { return owner_->core->queued.load() == 0 && owner_->core->busy.load() == 0; }
PoolState ThreadPool::State() const { return static_cast<PoolState>(owner_->core->state.load()); }

}  // namespace bexol
