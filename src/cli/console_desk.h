#pragma once
// The Desk of the console runner: the in-memory table and controls, the log on standard
// error as UTF-8 lines, waits that sleep and wake on the stop request, and a one-line
// progress bar for collections when standard error is a terminal, at the window's position.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "desk/in_memory_desk.h"

namespace bexol {
class Context;
}

namespace bexol::cli {

class ConsoleDesk : public InMemoryDesk {
 public:
  // `errorFd` receives the log (standard error by default).
  explicit ConsoleDesk(const Context& context, int errorFd = 2);

  void AppendLog(std::string_view text) override;
  // A line of the front end's own (UTF-8, without its line break); a prompt keeps the
  // cursor on its line.
  void Say(std::string_view utf8Line, bool endLine = true);

  void SetProgress(int position) override;
  void SetProgressRange(int minimum, int maximum) override;
  // Sleeps until the time is up or the stop is requested; the timer 时钟1 ticks meanwhile,
  // as it does while the window waits.
  bool WaitPumping(std::optional<int64_t> amount, int unit = 0) override;
  void SetTimerPeriod(int milliseconds) override;
  // What a tick of 时钟1 does (the window's handler: the keep-alive page count).
  void SetTimerTickHandler(std::function<void()> handler) { tick_ = std::move(handler); }

 protected:
  void OnUnknownControl(std::string_view name) override;

 private:
  void WriteLocked(std::string_view utf8);
  void DrawBarLocked();
  void ClearBarLocked();

  const Context& context_;
  int fd_;
  bool terminal_;
  std::mutex outputMutex_;  // one line at a time, the bar redrawn after it
  std::string pending_;     // a log text not yet ended by a line break
  int barPosition_ = 0;
  int barMinimum_ = 0;
  int barMaximum_ = 0;
  bool barLive_ = false;   // a collection's bar that is not full yet
  bool barShown_ = false;  // the bar is on the terminal's last line
  std::function<void()> tick_;
  std::mutex timerMutex_;  // guards nextTick_
  std::chrono::steady_clock::time_point nextTick_;
};

}  // namespace bexol::cli
