#pragma once
// The live feed of the page (Server-Sent Events): the overview of every profile whenever
// it changes ("profiles"), and the log lines of one profile as they come ("log", each with
// its sequence as the event id, so a reconnect with Last-Event-ID misses none).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "serve/profile_hub.h"

namespace bexol::serve {

// One event in the stream's format; `data` is one line (JSON).
std::string SseEvent(std::string_view event, std::optional<int64_t> id, std::string_view data);

class EventStream {
 public:
  // `profile` "" for the overview only.
  EventStream(ProfileHub& hub, std::string profile, int64_t afterSequence)
      : hub_(hub), profile_(std::move(profile)), after_(afterSequence) {}

  // The first call gives the overview and the log lines after the given sequence at once;
  // later calls wait up to `waitMs` for a change and give what changed ("" for nothing).
  std::string Next(int waitMs);

 private:
  ProfileHub& hub_;
  std::string profile_;
  int64_t after_;
  std::optional<int64_t> seen_;
  std::string lastOverview_;
};

}  // namespace bexol::serve
