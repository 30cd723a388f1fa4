#pragma once
// The last log lines of one profile, numbered from 1 without gaps, so that a page that
// missed some asks for the lines after the last one it has. Oldest lines fall out once the
// ring is full. Any thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "serve/profile_hub.h"

namespace bexol::serve {

inline constexpr size_t kLogRingLines = 2000;

class LogRing {
 public:
  // `changed` is called (outside the ring's lock) after every line added.
  explicit LogRing(std::function<void()> changed = {}, size_t capacity = kLogRingLines);

  // Adds one line (UTF-8, without its line break); returns its number.
  int64_t Add(std::string text, int64_t atMs);
  // The lines after `afterSequence`, oldest first, at most `max`.
  std::vector<LogLine> After(int64_t afterSequence, size_t max) const;
  // The newest line's number (0: none yet).
  int64_t Newest() const;

 private:
  std::function<void()> changed_;
  size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<LogLine> lines_;
  int64_t newest_ = 0;
};

}  // namespace bexol::serve
