/*
 * Waits on the input and the stop descriptor together and takes one byte per round. For hidden
 * input on a terminal, a scoped guard turns echo off before the prompt appears. Its destructor
 * undoes that on each return path.
 */
#include "cli/prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "cli/stop_signals.h"

namespace bexol::cli {
namespace {

// Terminal echo off for the life of the object; the stop watcher knows the old settings
// meanwhile, for an end at once.
class NoEcho {
 public:
  NoEcho(StopSignals& signals, int fd) : signals_(signals), fd_(fd) {
    if (::tcgetattr(fd_, &old_) != 0) return;
    termios quiet = old_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Registered before echo goes off, so a stop between the two calls still finds the settings to
    // restore.
    signals_.SetTerminalToRestore(std::make_pair(fd_, old_));
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &old_);
    signals_.SetTerminalToRestore(std::nullopt);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  StopSignals& signals_;
  int fd_;
  termios old_{};
  bool active_ = false;
};

}  // namespace

PromptAnswer ReadPromptLine(StopSignals& signals, int fd, bool hidden, const std::function<void()>& ask) {
  std::optional<NoEcho> quiet;
  if (hidden && ::isatty(fd) == 1) quiet.emplace(signals, fd);
  if (ask) ask();
  PromptAnswer answer;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {signals.StopFd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the input, so a stop wins when both are ready.
    if (fds[1].revents != 0) {
      answer.end = PromptEnd::Stopped;
      return answer;
    }
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    if (c == '\n') {
      if (!answer.line.empty() && answer.line.back() == '\r') answer.line.pop_back();
      answer.end = PromptEnd::Line;
      return answer;
    }
    answer.line += c;
  }
  // "ab" and then end of input gives Line; a bare Enter has already returned Line with empty text
  // above, so NoInput means nothing was read.
  answer.end = answer.line.empty() ? PromptEnd::NoInput : PromptEnd::Line;
  return answer;
}

}  // namespace bexol::cli
