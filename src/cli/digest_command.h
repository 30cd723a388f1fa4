#pragma once
// bexol-cli digest: one message over every profile of $XDG_CONFIG_HOME/bexol/, read from
// their histories only (no lock, no request), for a daily timer or cron line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "context/period_summary.h"

namespace bexol::cli {

// What the digest says of one profile.
struct ProfileDigest {
  std::string profile;
  std::string account;               // the account last logged in, else the stored one ("" when none); UTF-8
  PeriodSummary summary;             // the span's applications in parts (its wins are newWins)
  std::vector<std::string> newWins;  // names, UTF-8
  int unclaimed = 0;                 // wins, of any time, not claimed yet and not past their deadline
  bool loginLost = false;            // its last event is a lost login: nothing logged in or went through since
  std::string unreadable;            // why its history cannot be read ("" when it can)
};

// The notify command's BEXOL_DIGEST holds at most this much (one variable of the
// environment may not pass 128 KiB); the whole message is on its standard input.
inline constexpr size_t kDigestVariableLimit = 16 * 1024;

// The message (UTF-8): a head line with the time it starts from (times in the shop's zone
// `zoneSeconds`, said in the head when it is not the local one), then one line per profile
// that did something or needs a login, then the idle ones together ("无活动：a，b").
// Longer than `maxBytes`, the wins' names are left out from the last one on, whole, and
// the message ends with "…以及另外 N 件" (N names left out); every profile's line stays.
std::string DigestMessage(const std::vector<ProfileDigest>& profiles, int64_t sinceMs, int zoneSeconds,
                          size_t maxBytes = std::string::npos);
// Where --since-last keeps the time of the last digest.
std::string DigestStatePath();

int RunDigest(const CliOptions& options);

}  // namespace bexol::cli
