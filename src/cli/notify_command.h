#pragma once
// The user's command after every pass: run through /bin/sh -c with the report in the
// environment only (BEXOL_*), never in the command text. Its output goes to standard
// error; a command that fails or runs longer than 30 s is logged in one line (and killed).
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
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
// line to log. The child gets `standardInput` on its standard input (/dev/null when empty;
// what it does not read is dropped when it ends), its output on standard error and no
// other descriptor of ours (the shop's connections above all). `onGroup` learns the
// child's process group when it starts, and 0 once it is gone.
std::string RunNotifyCommand(const std::string& command, const Environment& extra,
                             int timeoutMilliseconds = kNotifyTimeoutMilliseconds,
                             const std::function<void(pid_t group)>& onGroup = {},
                             std::string_view standardInput = {});

// The notify command of a run: `given` (--notify-cmd), else the file "notify" of the
// profile folder, else notify-cmd of [cli] in the settings file `settingsPath` (GBK there,
// UTF-8 here). A file that names a command to run as the user must be the user's own, mode
// 0600 or tighter, not a link, in a folder of the user's (or root's) that no one else may
// write to; otherwise it is not used and `warning` gets a line. "" for none.
std::string ConfiguredNotifyCommand(const std::string& given, const std::string& folder,
                                    const std::string& settingsPath, std::string* warning);

}  // namespace bexol::cli
