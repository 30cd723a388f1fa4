#pragma once
// The console runner's command line: `bexol-cli COMMAND [OPTIONS]`, options after the
// command as in git, each as `--name VALUE` or `--name=VALUE`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bexol::cli {

enum class Command { Login, Logout, Status, Collect, Coupons, MyTrials, OneStop, Loop, History, Stats, Wins, Digest, Serve };

// Overrides of the settings for one run; never written back.
struct RunOverrides {
  std::optional<std::vector<int>> categories;  // indexes into the twelve categories
  std::optional<std::string> filterWords;      // as typed (UTF-8)
  std::optional<std::string> keepWords;        // as typed (UTF-8)
  std::optional<std::string> maxUnits;
  std::optional<std::string> minPrice;
  bool followShop = false;
  std::optional<std::string> dailyLimit;  // successful applications a shop day; "0": none
  bool noSkipKnown = false;               // check the rows the history knows, too
};

struct CliOptions {
  Command command = Command::Status;
  std::string commandName;
  // Common to every command.
  std::string profile = "default";
  std::string configDir;
  std::string siteFile;
  std::string notifyCommand;
  // login
  std::string account;
  std::string passwordFile;
  std::string captchaFile;
  bool askPassword = false;
  // the table commands and --dry-run
  std::string output;
  bool gbk = false;
  bool dryRun = false;
  // history and stats
  int days = 0;        // 0: the command's default
  std::string format;  // "" (text), csv, json
  std::string verdict;  // history: a part's key (success, refused, ...) or "won"; "": all
  int64_t limit = -1;   // history: at most this many rows; -1: all
  // wins
  bool allWins = false;  // not only the last 30 days
  bool refresh = false;  // read the shop's trial list first (when due)
  // digest
  bool sinceLast = false;  // since the last digest
  int hours = 0;           // 0: the last 24 hours
  // serve
  std::string listen;  // ADDRESS:PORT; "" : serve.ini's, else 127.0.0.1:8731
  std::string certFile;
  std::string keyFile;
  bool plainHttp = false;
  std::vector<std::string> hostNames;
  bool setPassword = false;
  RunOverrides overrides;
};

struct ParsedArguments {
  std::optional<CliOptions> options;  // empty when the program ends at once
  std::string text;                   // help or version (stdout), or the usage error's reason
  int exitCode = 0;                   // 0 after help or version, 64 after a usage error
};

ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

// The general help, and the help of one command.
std::string GeneralHelp();
std::string CommandHelp(Command command);

}  // namespace bexol::cli
