#pragma once
// The live feed of the page (Server-Sent Events): the overview of every profile whenever
// it changes ("profiles"), and the log lines of one profile as they come ("log", each with
// its sequence as the event id, so a reconnect with Last-Event-ID misses none).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "serve/profile_hub.h"

namespace bexol::serve {

// One event in the stream's format; `data` is one line (JSON).
std::string SseEvent(std::string_view event, std::optional<int64_t> id, std::string_view data);

// The overview's JSON made once per change of the hub for every open stream: each view reads
// its profile's history, and a change (every log line is one) would otherwise cost that once
// per stream. A result older than `maxAgeMs` is made anew, as another program may have
// written a history without the hub knowing.
class SharedOverview {
 public:
  explicit SharedOverview(int maxAgeMs = 1000) : maxAge_(maxAgeMs) {}
  std::string Get(ProfileHub& hub, int64_t change);

 private:
  std::mutex mutex_;  // held while the overview is made, so the streams wait for one making
  std::chrono::milliseconds maxAge_;
  std::optional<int64_t> change_;
  std::chrono::steady_clock::time_point madeAt_;
  std::string json_;
};

class EventStream {
 public:
  // `profile` "" for the overview only; `shared` (may be null) makes the overview once for
  // every stream.
  EventStream(ProfileHub& hub, std::string profile, int64_t afterSequence, SharedOverview* shared = nullptr)
      : hub_(hub), profile_(std::move(profile)), after_(afterSequence), shared_(shared) {}

  // The first call gives the overview and the log lines after the given sequence at once;
  // later calls wait up to `waitMs` for a change and give what changed ("" for nothing).
  std::string Next(int waitMs);

 private:
  ProfileHub& hub_;
  std::string profile_;
  int64_t after_;
  SharedOverview* shared_;
  std::optional<int64_t> seen_;
  std::string lastOverview_;
};

}  // namespace bexol::serve
