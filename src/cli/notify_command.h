#pragma once
// The user's command after every pass: run through /bin/sh -c with the report in the
// environment only (BEXOL_*), never in the command text. Its output goes to standard
// error; a command that fails or runs longer than 30 s is logged in one line (and killed).
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "context/pass_report.h"

namespace bexol::cli {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The BEXOL_* variables of a report (UTF-8 summary).
Environment ReportEnvironment(const PassReport& report, const std::string& profile);
// The variables before an exit for want of a valid login: BEXOL_END=login, counts 0.
Environment LoginEndEnvironment(const std::string& profile);

inline constexpr int kNotifyTimeoutMilliseconds = 30000;
// The notify file of a profile folder (0600: a webhook's token is kept out of argv and units).
inline constexpr const char* kNotifyFileName = "notify";

// Runs `command` with the extra variables; "" when it ended with status 0 in time, else the
// line to log. The child gets standard input from /dev/null, its output on standard error
// and no other descriptor of ours (the shop's connections above all). `onGroup` learns the
// child's process group when it starts, and 0 once it is gone.
std::string RunNotifyCommand(const std::string& command, const Environment& extra,
                             int timeoutMilliseconds = kNotifyTimeoutMilliseconds,
                             const std::function<void(pid_t group)>& onGroup = {});

// The notify command of a run: `given` (--notify-cmd), else the file "notify" of the
// profile folder (the user's own, 0600 or tighter; a looser one is refused with a line in
// `warning`), else `fromSettings` (notify-cmd in bexol.ini, UTF-8). "" for none.
std::string ConfiguredNotifyCommand(const std::string& given, const std::string& folder,
                                    const std::string& fromSettings, std::string* warning);

}  // namespace bexol::cli
