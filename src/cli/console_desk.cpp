#include "cli/console_desk.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>

#include "cli/printable_text.h"
#include "context/context.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "web/wait_time.h"

namespace bexol::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr int64_t kLongestWaitMilliseconds = 365LL * 24 * 3600 * 1000;

}  // namespace

ConsoleDesk::ConsoleDesk(const Context& context, int errorFd)
    : context_(context), fd_(errorFd), terminal_(::isatty(errorFd) == 1) {}

void ConsoleDesk::AppendLog(std::string_view text) {
  std::lock_guard lock(outputMutex_);
  pending_ += text;
  // Whole lines go out; CR LF and a lone CR end a line as LF does.
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] != '\n') continue;
    size_t end = i;
    while (end > start && pending_[end - 1] == '\r') --end;
    // A shop's name or message in the line reaches the terminal as text, never as an escape.
    out += PrintableText(GbkToUtf8(std::string_view(pending_).substr(start, end - start))) + "\n";
    start = i + 1;
  }
  pending_.erase(0, start);
  if (!out.empty()) WriteLocked(out);
}

void ConsoleDesk::Say(std::string_view utf8Line, bool endLine) {
  std::lock_guard lock(outputMutex_);
  WriteLocked(PrintableText(utf8Line) + (endLine ? "\n" : ""));
}

void ConsoleDesk::WriteLocked(std::string_view utf8) {
  ClearBarLocked();
  WriteAll(fd_, utf8);
  DrawBarLocked();
}

void ConsoleDesk::SetProgress(int position) {
  InMemoryDesk::SetProgress(position);
  std::lock_guard lock(outputMutex_);
  barPosition_ = Progress();  // clamped to the range, as the window's bar is
  DrawBarLocked();
}

void ConsoleDesk::SetProgressRange(int minimum, int maximum) {
  InMemoryDesk::SetProgressRange(minimum, maximum);
  std::lock_guard lock(outputMutex_);
  ClearBarLocked();
  barMinimum_ = minimum;
  barMaximum_ = ProgressMaximum();
  barPosition_ = Progress();
  barLive_ = barMaximum_ > barMinimum_;
  DrawBarLocked();
}

// The bar shows the window's position while a collection runs; once full it stays behind as
// a line of its own, so the log lines that follow leave it alone.
void ConsoleDesk::DrawBarLocked() {
  if (!terminal_ || !barLive_) return;
  const int span = barMaximum_ - barMinimum_;
  const int filled = std::clamp((barPosition_ - barMinimum_) * kBarWidth / span, 0, kBarWidth);
  const std::string bar = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                          std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] " +
                          std::to_string(barPosition_) + "/" + std::to_string(barMaximum_) + "\x1b[K";
  WriteAll(fd_, bar);
  barShown_ = true;
  if (barPosition_ < barMaximum_) return;
  WriteAll(fd_, "\n");
  barShown_ = false;
  barLive_ = false;
}

void ConsoleDesk::ClearBarLocked() {
  if (!barShown_) return;
  WriteAll(fd_, "\r\x1b[K");
  barShown_ = false;
}

bool ConsoleDesk::WaitPumping(std::optional<int64_t> amount, int unit) {
  using Clock = std::chrono::steady_clock;
  // A wait "for ever" lasts some 10,000 years: capped at a year, so the clock sum cannot overflow.
  const int64_t milliseconds = std::min<int64_t>(WaitMilliseconds(amount, unit), kLongestWaitMilliseconds);
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto now = Clock::now();
    if (now >= end) return true;
    const int period = TimerPeriod();
    std::chrono::steady_clock::time_point due = end;
    if (period > 0 && tick_) {
      std::lock_guard lock(timerMutex_);
      due = std::min(end, nextTick_);
    }
    const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    if (!context_.SleepUnlessStopped(slice)) return true;
    if (period <= 0 || !tick_ || TimerPeriod() != period) continue;
    {
      std::lock_guard lock(timerMutex_);
      if (Clock::now() < nextTick_) continue;
      nextTick_ = Clock::now() + std::chrono::milliseconds(period);
    }
    tick_();
  }
}

void ConsoleDesk::SetTimerPeriod(int milliseconds) {
  {
    std::lock_guard lock(timerMutex_);
    nextTick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  }
  InMemoryDesk::SetTimerPeriod(milliseconds);
}

void ConsoleDesk::OnUnknownControl(std::string_view name) {
  Say("bexol-cli: internal error: no control named " + std::string(name));
  assert(!"a control name the form does not have");
}

}  // namespace bexol::cli
