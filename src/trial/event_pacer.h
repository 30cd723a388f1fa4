#pragma once
// Keeps the window alive during a long walk over the table without repainting it for every
// row: pending events are dispatched at most once per slice. A repaint of a large table
// costs milliseconds, and a per-row dispatch made a filter over 20,000 rows take minutes.
#include <chrono>

#include "desk/desk.h"

namespace bexol {

class EventPacer {
 public:
  explicit EventPacer(Desk& desk) : desk_(desk) {}

  // Dispatches the pending events when a slice has passed since the last dispatch.
  void Tick() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kSlice) return;
    desk_.ProcessEvents();
    last_ = std::chrono::steady_clock::now();
  }

 private:
  static constexpr std::chrono::milliseconds kSlice{15};
  Desk& desk_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace bexol
