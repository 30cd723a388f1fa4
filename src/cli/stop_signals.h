#pragma once
// SIGINT, SIGTERM and SIGHUP raise the context's stop request. The signals are blocked in
// every thread and read from a signalfd by one small thread, so nothing runs in a signal
// handler. A run that has not ended a short while after the request is ended at once
// (every file it writes is replaced whole, so nothing is left half saved).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace bexol {
class Context;
}

namespace bexol::cli {

class StopSignals {
 public:
  // Blocks the signals in the calling thread (and so in every thread it starts later):
  // call before any thread exists.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Starts the watching thread; `graceMilliseconds` after a signal a run still going is ended
  // with the signal's exit status.
  bool Watch(Context& context, int graceMilliseconds);
  // The run has ended by itself: no forced end any more, and the watching thread is gone
  // before the context it would stop is (call from the thread that called Watch).
  void Finished();
  // The signal that stopped the run; 0 for none.
  int Received() const { return received_.load(); }
  // 130 after SIGINT, 0 after SIGTERM or SIGHUP.
  static int ExitStatusOf(int signal);

 private:
  void Run(Context& context, int graceMilliseconds);

  int signalFd_ = -1;
  int wakeFd_ = -1;  // an eventfd that ends the watching thread
  std::atomic<int> received_{0};
  std::mutex mutex_;
  std::condition_variable finishedWake_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace bexol::cli
