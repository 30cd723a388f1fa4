#pragma once
// SIGINT, SIGTERM and SIGHUP raise the context's stop request. The signals are blocked in
// every thread and read from a signalfd by one small thread, so nothing runs in a signal
// handler. A run that has not ended a short while after the request is ended at once
// (every file it writes is replaced whole, so nothing is left half saved).
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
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
  // The same for a run without a context of its own (serve): `onStop` is called once, on
  // the watching thread, when the first stop signal comes.
  bool Watch(std::function<void()> onStop, int graceMilliseconds);
  // The run has ended by itself: no forced end any more, and the watching thread is gone
  // before the context it would stop is (call from the thread that called Watch).
  void Finished();
  // Readable once a stop signal has come (never read): a wait on input polls it beside
  // its own descriptor, so a prompt ends with the stop.
  int StopFd() const { return stopFd_; }
  // The settings a terminal gets back should the run be ended at once meanwhile (a prompt
  // with echo off); none to forget them.
  void SetTerminalToRestore(std::optional<std::pair<int, termios>> terminal);
  // The process group of a running child (the notify command), ended with the run should
  // the run be ended at once; 0 for none.
  void SetChildGroup(pid_t group);
  // The signal that stopped the run; 0 for none.
  int Received() const { return received_.load(); }
  // 130 after SIGINT, 0 after SIGTERM or SIGHUP.
  static int ExitStatusOf(int signal);

 private:
  void Run(const std::function<void()>& onStop, int graceMilliseconds);

  int signalFd_ = -1;
  int wakeFd_ = -1;  // an eventfd that ends the watching thread
  int stopFd_ = -1;  // an eventfd raised with the stop request
  std::atomic<int> received_{0};
  std::mutex mutex_;
  std::condition_variable finishedWake_;
  bool finished_ = false;
  std::optional<std::pair<int, termios>> terminal_;  // guarded by mutex_
  pid_t childGroup_ = 0;                             // guarded by mutex_
  std::thread thread_;
};

}  // namespace bexol::cli
