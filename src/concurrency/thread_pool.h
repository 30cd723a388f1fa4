#pragma once
// A fixed set of detached worker threads taking tasks (a routine with two 32-bit integer
// arguments) from one FIFO queue. The counters are plain atomic reads, so the GUI thread can
// pace its submissions; Start and Stop can keep the window responsive through a message pump
// that the caller hands in. Copies share the workers; the last copy stops them without waiting.
#include <cstdint>
#include <functional>
#include <memory>

namespace bexol {

using TaskRoutine = std::function<void(int32_t first, int32_t second)>;
using TaskFunction = void(int32_t first, int32_t second);
// Processes the window messages waiting for the calling thread; empty means "do not pump".
using MessagePump = std::function<void()>;

struct ThreadPoolCore;

enum class PoolState : int32_t { Stopped = 0, Running = 1, Starting = 2, Stopping = 3 };

class ThreadPool {
 public:
  ThreadPool();

  // Starts max(threadCount, 1) workers and waits (pumping) until they report or time out.
  // stackSize 0 keeps the platform default; otherwise see StackReservation.
  bool Start(int32_t threadCount = 5, const MessagePump& pumpMessages = {}, int64_t stackSize = 0);
  // Modes: 0 drop queued tasks and wait, 1 run them and wait, 2 drop and return, 3 run and
  // return; others count as 0. timeoutMs 0 waits without limit. True on a stopped pool.
  bool Stop(int32_t mode = 0, int32_t timeoutMs = 0, const MessagePump& pumpMessages = {});
  // Queues routine(first, second); only while running, never a null routine.
  bool Submit(TaskRoutine routine, int32_t first = 0, int32_t second = 0);
  bool SubmitAddress(TaskFunction* routine, int32_t first = 0, int32_t second = 0);

  int32_t IdleWorkers() const;  // live workers not running a task (queued tasks do not count)
  int32_t BusyCount() const;
  int32_t QueuedCount() const;
  int32_t WorkerCount() const;
  bool IsIdle() const;  // nothing queued and nothing running
  PoolState State() const;

  // The stack size the pool asks for: 0 (the default) for 0 or less, 8192 below that, else
  // the size rounded down to 4096. Threads get at least one 64 KiB granule of it, as a
  // reservation is rounded up on the platform that defined these sizes.
  static int64_t StackReservation(int64_t requested);

 private:
  struct Owner;
  std::shared_ptr<Owner> owner_;
};

}  // namespace bexol
