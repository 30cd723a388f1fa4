#include "serve/serve_desk.h"

#include <string_view>

#include "context/context.h"
#include "desk/desk.h"
#include "text/convert.h"

namespace bexol::serve {
namespace {

// The workflow's lines that open a step, and the step's words on the page.
struct StepMark {
  const char* lineStart;  // UTF-8; the line begins with it
  const char* step;
  bool passStarts;
};
constexpr StepMark kStepMarks[] = {
    {"一条龙自动操作开始", "开始", true},
    {"循环申请开始", "开始", true},
    {"采集开始", "采集", false},
    {"关键词筛选开始", "筛选", false},
    {"检查商品是否已申请", "检查", false},
    {"检查商品完成", "申请", false},
    {"中选", "读取中选", false},
};
// A pass ends with its report line.
constexpr std::string_view kReportLineStart = "本轮：";

}  // namespace

ServeDesk::ServeDesk(const Context& context, LogRing& ring, std::function<void()> progressed)
    : ConsoleDesk(context, -1), context_(context), ring_(ring), progressed_(std::move(progressed)) {}

void ServeDesk::AppendLog(std::string_view text) {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    pending_ += text;
    // Whole lines go out; CR LF and a lone CR end a line as LF does.
    size_t start = 0;
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i] != '\n') continue;
      size_t end = i;
      while (end > start && pending_[end - 1] == '\r') --end;
      lines.push_back(pending_.substr(start, end - start));
      start = i + 1;
    }
    pending_.erase(0, start);
  }
  for (const std::string& line : lines) {
    SeeLine(line);
    ring_.Add(GbkToUtf8(line), context_.WallMilliseconds());
  }
}

void ServeDesk::Note(std::string_view utf8Line) { ring_.Add(std::string(utf8Line), context_.WallMilliseconds()); }

void ServeDesk::SeeLine(const std::string& gbkLine) {
  const std::string line = GbkToUtf8(gbkLine);
  std::lock_guard lock(mutex_);
  if (line.starts_with(kReportLineStart)) {
    inPass_ = false;
    phase_.clear();
    return;
  }
  for (const StepMark& mark : kStepMarks) {
    if (!line.starts_with(mark.lineStart)) continue;
    phase_ = mark.step;
    if (mark.passStarts) {
      inPass_ = true;
      successes_ = 0;
      progressMaximum_ = 0;
    }
    return;
  }
}

void ServeDesk::SetProgress(int position) {
  ConsoleDesk::SetProgress(position);
  {
    std::lock_guard lock(mutex_);
    progress_ = Progress();
  }
  if (progressed_) progressed_();
}

void ServeDesk::SetProgressRange(int minimum, int maximum) {
  ConsoleDesk::SetProgressRange(minimum, maximum);
  std::lock_guard lock(mutex_);
  progress_ = Progress();
  progressMaximum_ = ProgressMaximum();
}

bool ServeDesk::SetCellTextOf(RowKey key, int hint, int column, std::string_view text) {
  const bool set = ConsoleDesk::SetCellTextOf(key, hint, column, text);
  // The applying marks each accepted row so.
  if (set && column == kRowIdColumn && text == Gbk("申请成功")) {
    std::lock_guard lock(mutex_);
    ++successes_;
  }
  return set;
}

std::string ServeDesk::Step() const {
  std::lock_guard lock(mutex_);
  if (phase_ == "采集" && progressMaximum_ > 0) {
    return phase_ + " " + std::to_string(progress_) + "/" + std::to_string(progressMaximum_);
  }
  if (phase_ == "申请") return phase_ + " 成功 " + std::to_string(successes_);
  return phase_;
}

bool ServeDesk::InPass() const {
  std::lock_guard lock(mutex_);
  return inPass_;
}

void ServeDesk::OnUnknownControl(std::string_view name) {
  // A mistake in the caller; the page shows it rather than a process ending.
  Note("内部错误：没有名为 " + std::string(name) + " 的控件");
}

}  // namespace bexol::serve
