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
};

// The message (UTF-8): a head line with the time it starts from, then one line per profile.
std::string DigestMessage(const std::vector<ProfileDigest>& profiles, int64_t sinceMs);
// Where --since-last keeps the time of the last digest.
std::string DigestStatePath();

int RunDigest(const CliOptions& options);

}  // namespace bexol::cli
