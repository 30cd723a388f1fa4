#pragma once
// What every command of the console runner works with: its options, the profile folder,
// the context and the console Desk, the stop signals; and the pieces the commands share.
#include <string>

#include "cli/command_line.h"
#include "cli/console_desk.h"
#include "cli/notify_command.h"
#include "cli/stop_signals.h"
#include "context/context.h"
#include "settings/protected_secret.h"

namespace bexol::cli {

inline constexpr int kExitDone = 0;  // and after SIGTERM or SIGHUP; 130 after SIGINT (context/stop_status.h)
inline constexpr int kExitFailure = 1;
inline constexpr int kExitNoLogin = 2;
inline constexpr int kExitUsage = 64;

// What the console says when the shop no longer knows the stored session.
inline constexpr const char* kLoginLostLine =
    "登录已失效，请重新登录: the shop no longer accepts the stored session; log in again with bexol-cli login";

struct CliRun {
  const CliOptions& options;
  std::string folder;        // the profile folder
  std::string profileLabel;  // the profile's name, or the folder given with --config-dir
  SecretKeyFiles keys;
  Context& context;
  ConsoleDesk& desk;
  StopSignals& signals;
  std::string notifyCommand;  // --notify-cmd, else the profile's own; "" for none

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
int RunWinsCommand(CliRun& run);  // wins_commands.cpp
// status: today's successes against the daily limit and the last pass's report line, as
// lines for standard output; "" with `failure` set when the history cannot be read.
std::string HistoryStatusText(CliRun& run, std::string* failure);
// Whether the history holds the shop's cap answer of today.
bool CapMetToday(CliRun& run);

// The wins a pass told of: lines for standard output (UTF-8, "" for none), and the notify
// command's BEXOL_NEW_WINS (the count), BEXOL_WINS (names) and BEXOL_WIN_URLS (pages), one a line.
std::string WinOutputText(const Context& context, const std::vector<WonTrial>& wins);
void AddWinEnvironment(Environment& environment, const Context& context, const std::vector<WonTrial>& wins);

// Loads the stored session into the context's cookies and marks the login button as a
// logged-in window has it. Otherwise says why in one line, runs the notify command with
// BEXOL_END=login and returns false (the caller exits with status 2, sending nothing).
bool RestoreStoredSession(CliRun& run);
// One line, the notify command with BEXOL_END=login, and status 2.
int NoValidLogin(CliRun& run, const std::string& line);
// Saves the session cookies again when the shop changed them (not after a stop).
void SaveSessionIfChanged(CliRun& run, const std::string& loadedCookies);
// Runs the notify command; the stop watcher ends its process group should the run be
// ended at once meanwhile. "" or the line to log.
std::string RunNotify(CliRun& run, const Environment& extra);
// Writes the rows as CSV (UTF-8 unless --encoding gbk) to standard output or --output.
bool WriteTable(CliRun& run, const std::vector<TableRow>& rows);

}  // namespace bexol::cli
