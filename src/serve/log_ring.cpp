/*
 * Keeps a bounded deque of numbered lines behind one mutex: Add appends at the back and drops from
 * the front, and After turns a sequence number into a deque position instead of searching.
 */
#include "serve/log_ring.h"

#include <algorithm>

namespace bexol::serve {

LogRing::LogRing(std::function<void()> changed, size_t capacity)
    : changed_(std::move(changed)), capacity_(std::max<size_t>(capacity, 1)) {}

int64_t LogRing::Add(std::string text, int64_t atMs) {
  int64_t sequence = 0;
  {
    std::lock_guard lock(mutex_);
    sequence = ++newest_;
    lines_.push_back(LogLine{sequence, atMs, std::move(text)});
    while (lines_.size() > capacity_) lines_.pop_front();
  }
  // Called once the lock's scope has ended, so a callback may read the ring again; the mutex is
  // not recursive.
  if (changed_) changed_();
  return sequence;
}

std::vector<LogLine> LogRing::After(int64_t afterSequence, size_t max) const {
  std::lock_guard lock(mutex_);
  std::vector<LogLine> out;
  if (lines_.empty() || max == 0) return out;
  // Numbers run without gaps, so the first wanted line's place follows from the oldest's.
  const int64_t oldest = lines_.front().sequence;
  const int64_t from = std::max(afterSequence + 1, oldest);
  if (from > newest_) return out;
  for (auto it = lines_.begin() + (from - oldest); it != lines_.end() && out.size() < max; ++it) out.push_back(*it);
  return out;
}

int64_t LogRing::Newest() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

}  // namespace bexol::serve
