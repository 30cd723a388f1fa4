#pragma once
// The user's command after every pass: run through /bin/sh -c with the report in the
// environment only (BEXOL_*), never in the command text. Its output goes to standard
// error; a command that fails or runs longer than 30 s is logged in one line (and killed).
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

// Runs `command` with the extra variables; "" when it ended with status 0 in time, else the
// line to log.
std::string RunNotifyCommand(const std::string& command, const Environment& extra, int timeoutMilliseconds = 30000);

}  // namespace bexol::cli
