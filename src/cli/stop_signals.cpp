/*
 * Turns a stop signal into a request and, when the run outlasts the grace period, into a forced
 * exit. The constructor makes the three descriptors, Watch starts the thread, and Run sleeps in
 * poll until a signal or Finished wakes it. The mutex guards the finished flag and what a forced
 * exit must clean up. Construct first, then Watch, then Finished before anything onStop refers to
 * goes away.
 */
#include "cli/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "context/context.h"
#include "context/stop_status.h"

namespace bexol::cli {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = StopSet();
  // Without the block a signal would take its default action and end the process instead of
  // waiting to be read from the signalfd.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  Finished();
  if (signalFd_ >= 0) ::close(signalFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
}

bool StopSignals::Watch(Context& context, int graceMilliseconds) {
  return Watch([&context] { context.RequestStop(); }, graceMilliseconds);
}

bool StopSignals::Watch(std::function<void()> onStop, int graceMilliseconds) {
  if (signalFd_ < 0 || wakeFd_ < 0 || stopFd_ < 0) return false;
  thread_ = std::thread([this, onStop = std::move(onStop), graceMilliseconds] { Run(onStop, graceMilliseconds); });
  return true;
}

// The thread can be waiting in two places: the condition variable ends a grace wait, the eventfd
// ends the poll. A second call, such as the destructor's, finds nothing to join and returns.
void StopSignals::Finished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  finishedWake_.notify_all();
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
}

void StopSignals::SetTerminalToRestore(std::optional<std::pair<int, termios>> terminal) {
  std::lock_guard lock(mutex_);
  terminal_ = terminal;
}

void StopSignals::SetChildGroup(pid_t group) {
  std::lock_guard lock(mutex_);
  childGroup_ = group;
}

int StopSignals::ExitStatusOf(int signal) { return ExitStatusAfterSignal(signal); }

void StopSignals::Run(const std::function<void()>& onStop, int graceMilliseconds) {
  pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the signal, so a run that has already finished is not stopped by one
    // arriving at the same moment.
    if (fds[1].revents != 0) return;
    signalfd_siginfo info{};
    if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    if (received_.load() != 0) continue;  // the first signal decides the exit status
    received_.store(static_cast<int>(info.ssi_signo));
    onStop();
    // Raised after onStop, so whoever wakes on StopFd finds the stop already requested.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t raised = ::write(stopFd_, &one, sizeof one);
    // Once the wait times out, the lock is held until the process exits: neither the terminal
    // settings nor the child group can change while they are used below.
    std::unique_lock lock(mutex_);
    if (finishedWake_.wait_for(lock, std::chrono::milliseconds(graceMilliseconds), [this] { return finished_; })) {
      return;
    }
    const std::string line = std::string("bexol-cli: stopped by ") + (info.ssi_signo == SIGINT ? "SIGINT" : info.ssi_signo == SIGHUP ? "SIGHUP" : "SIGTERM") +
                             " during a request or a step; the run ends here\n";
    [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
    if (terminal_) ::tcsetattr(terminal_->first, TCSANOW, &terminal_->second);
    // A negative pid addresses the whole process group. Zero must not get here, as kill would then
    // hit the run's own group.
    if (childGroup_ > 0) ::kill(-childGroup_, SIGKILL);
    // No stdio flush: another thread may hold a stream's lock for good (a read of standard
    // input), and everything the run writes goes out unbuffered anyway.
    ::_exit(ExitStatusOf(static_cast<int>(info.ssi_signo)));
  }
}

}  // namespace bexol::cli
