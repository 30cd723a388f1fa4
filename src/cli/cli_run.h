#pragma once
// What every command of the console runner works with: its options, the profile folder,
// the context and the console Desk, the stop signals; and the pieces the commands share.
#include <string>

#include "cli/command_line.h"
#include "cli/console_desk.h"
#include "cli/stop_signals.h"
#include "context/context.h"
#include "settings/protected_password.h"

namespace bexol::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitNoLogin = 2;
inline constexpr int kExitUsage = 64;

struct CliRun {
  const CliOptions& options;
  std::string folder;        // the profile folder
  std::string profileLabel;  // the profile's name, or the folder given with --config-dir
  PasswordKeyFiles keys;
  Context& context;
  ConsoleDesk& desk;
  StopSignals& signals;

  std::string SessionPath() const;
};

// The commands; each returns the exit status.
int RunLogin(CliRun& run);
int RunLogout(CliRun& run);
int RunStatus(CliRun& run);
int RunTableCommand(CliRun& run);  // collect, coupons, my-trials
int RunOneStopCommand(CliRun& run);
int RunLoopCommand(CliRun& run);
int RunHistoryCommand(CliRun& run);
int RunStatsCommand(CliRun& run);
// status: today's successes against the daily limit and the last pass's report line.
void SayHistoryStatus(CliRun& run);
// Whether the history holds the shop's cap answer of today.
bool CapMetToday(CliRun& run);

// Loads the stored session into the context's cookies and marks the login button as a
// logged-in window has it. Otherwise says why in one line, runs the notify command with
// BEXOL_END=login and returns false (the caller exits with status 2, sending nothing).
bool RestoreStoredSession(CliRun& run);
// One line, the notify command with BEXOL_END=login, and status 2.
int NoValidLogin(CliRun& run, const std::string& line);
// Saves the session cookies again when the shop changed them (not after a stop).
void SaveSessionIfChanged(CliRun& run, const std::string& loadedCookies);
// Writes the rows as CSV (UTF-8 unless --encoding gbk) to standard output or --output.
bool WriteTable(CliRun& run, const std::vector<TableRow>& rows);

}  // namespace bexol::cli
