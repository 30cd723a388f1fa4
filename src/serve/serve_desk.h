#pragma once
// The Desk of one profile's work in the web daemon: the console desk's table, controls and
// waits (which wake on the context's stop request), with the log going into the profile's
// ring as UTF-8 lines instead of a terminal, and the step of the pass read from what the
// workflow shows: its own log lines and the collection's progress bar.
#include <functional>
#include <mutex>
#include <string>

#include "cli/console_desk.h"
#include "serve/log_ring.h"

namespace bexol {
class Context;
}

namespace bexol::serve {

class ServeDesk : public cli::ConsoleDesk {
 public:
  // `progressed` is called when the collection's bar moves (the step's words change).
  ServeDesk(const Context& context, LogRing& ring, std::function<void()> progressed = {});

  void AppendLog(std::string_view text) override;
  // A line of the daemon's own (UTF-8).
  void Note(std::string_view utf8Line);
  void SetProgress(int position) override;
  void SetProgressRange(int minimum, int maximum) override;
  bool SetCellTextOf(RowKey key, int hint, int column, std::string_view text) override;

  // The words of the step the pass is in ("采集 3/12", "筛选", "检查", "申请 成功 2"); ""
  // before the first pass starts.
  std::string Step() const;
  // True from the start of a pass to its report line.
  bool InPass() const;

 protected:
  void OnUnknownControl(std::string_view name) override;

 private:
  void SeeLine(const std::string& gbkLine);

  const Context& context_;
  LogRing& ring_;
  std::function<void()> progressed_;
  mutable std::mutex mutex_;  // guards the fields below
  std::string pending_;       // a log text not yet ended by a line break (GBK)
  std::string phase_;         // UTF-8
  bool inPass_ = false;
  int progress_ = 0;
  int progressMaximum_ = 0;
  int successes_ = 0;
};

}  // namespace bexol::serve
