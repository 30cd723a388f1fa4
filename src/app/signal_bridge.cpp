/*
 * Brings stop signals out of the signal handler into Qt's event loop. OnSignal raises the stop
 * flag and writes the signal number as one byte into a pipe; the notifier then wakes Drain, which
 * emits Received for each byte. The handler finds flag and pipe through process-wide atomics, so
 * one bridge at a time can be active.
 */
#include "app/signal_bridge.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace bexol {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The values a signal handler can reach: the pipe's write end (-1 when none) and the
// program's stop flag (a lock-free store is all a handler may do with it).
std::atomic<int> signalWriteFd{-1};
std::atomic<std::atomic<bool>*> signalStopFlag{nullptr};

extern "C" void OnSignal(int signalNumber) {
  // write may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  if (std::atomic<bool>* stop = signalStopFlag.load()) stop->store(true);
  const int fd = signalWriteFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

SignalBridge::SignalBridge(std::atomic<bool>* stopFlag, QObject* parent) : QObject(parent) {
  int fds[2];
  // Non-blocking at both ends: a full pipe cannot hang the handler, and Drain's loop ends once the
  // pipe is empty.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  writeFd_ = fds[1];
  int expected = -1;
  // Without a notifier IsActive stays false, and the destructor leaves the active bridge's
  // handlers and atomics alone.
  if (!signalWriteFd.compare_exchange_strong(expected, writeFd_)) return;  // another bridge is active
  signalStopFlag.store(stopFlag);
  notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalBridge::Drain);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
}

SignalBridge::~SignalBridge() {
  // The default actions come back before the atomics are cleared and the pipe is closed, so a
  // later signal is not written to a closed descriptor.
  if (notifier_) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals) ::sigaction(s, &action, nullptr);
    signalStopFlag.store(nullptr);
    signalWriteFd.store(-1);
  }
  notifier_.reset();
  if (readFd_ >= 0) ::close(readFd_);
  if (writeFd_ >= 0) ::close(writeFd_);
}

void SignalBridge::Drain() {
  unsigned char byte = 0;
  while (::read(readFd_, &byte, 1) == 1) emit Received(byte);
}

}  // namespace bexol
