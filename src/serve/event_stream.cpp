#include "serve/event_stream.h"

#include <limits>

#include "serve/web_json.h"

namespace bexol::serve {
namespace {
// Log lines per event batch, so a long backlog goes out in pieces.
constexpr size_t kLinesPerBatch = 200;
}  // namespace

std::string SseEvent(std::string_view event, std::optional<int64_t> id, std::string_view data) {
  std::string text = "event: " + std::string(event) + "\n";
  if (id) text += "id: " + std::to_string(*id) + "\n";
  text += "data: " + std::string(data) + "\n\n";
  return text;
}

std::string SharedOverview::Get(ProfileHub& hub, int64_t change) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // One made at a later change than the caller's is as good: the counter only grows. The
  // counter is read before the views, so a change during the making is made again.
  if (!change_ || *change_ < change || now - madeAt_ > maxAge_) {
    change_ = hub.WaitForChange(std::numeric_limits<int64_t>::min(), 0);
    json_ = DumpJson(ProfilesJson(hub.Profiles()));
    madeAt_ = now;
  }
  return json_;
}

std::string EventStream::Next(int waitMs) {
  if (!seen_) {
    seen_ = hub_.WaitForChange(std::numeric_limits<int64_t>::min(), 0);
  } else {
    const int64_t now = hub_.WaitForChange(*seen_, waitMs);
    if (now == *seen_) return {};
    seen_ = now;
  }
  std::string out;
  const std::string overview = shared_ ? shared_->Get(hub_, *seen_) : DumpJson(ProfilesJson(hub_.Profiles()));
  if (overview != lastOverview_) {
    out += SseEvent("profiles", std::nullopt, overview);
    lastOverview_ = overview;
  }
  if (!profile_.empty()) {
    for (;;) {
      const std::vector<LogLine> lines = hub_.LogAfter(profile_, after_, kLinesPerBatch);
      if (lines.empty()) break;
      for (const LogLine& line : lines) {
        out += SseEvent("log", line.sequence, DumpJson(LogLineJson(profile_, line)));
        after_ = line.sequence;
      }
      if (lines.size() < kLinesPerBatch) break;
    }
  }
  return out;
}

}  // namespace bexol::serve
