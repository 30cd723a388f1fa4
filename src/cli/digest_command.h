#pragma once
// bexol-cli digest: one message over every profile of $XDG_CONFIG_HOME/bexol/, read from
// their histories only (no lock, no request), for a daily timer or cron line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace bexol::cli {

// What the digest says of one profile.
struct ProfileDigest {
  std::string profile;
  int sent = 0;
  int successes = 0;
  int refused = 0;
  std::optional<int64_t> capMetAtMs;
  std::vector<std::string> newWins;  // names, UTF-8
  bool loginLost = false;            // its last pass ended with 未登录
  std::string unreadable;            // why its history cannot be read ("" when it can)
};

// The notify command's BEXOL_DIGEST holds at most this much (one variable of the
// environment may not pass 128 KiB); the whole message is on its standard input.
inline constexpr size_t kDigestVariableLimit = 16 * 1024;

// The message (UTF-8): a head line with the time it starts from, then one line per profile.
// Longer than `maxBytes`, the wins' names are left out from the last one on, whole, and
// the message ends with "…以及另外 N 件" (N names left out); every profile's line stays.
std::string DigestMessage(const std::vector<ProfileDigest>& profiles, int64_t sinceMs,
                          size_t maxBytes = std::string::npos);
// Where --since-last keeps the time of the last digest.
std::string DigestStatePath();

int RunDigest(const CliOptions& options);

}  // namespace bexol::cli
