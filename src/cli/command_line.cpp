/*
 * Parses the console runner's arguments into CliOptions and builds its help texts. One table of
 * commands drives both: the first argument is looked up there, and the general and the per-command
 * help are put together from its rows. ParseArguments then walks the remaining arguments from left
 * to right, checks each option against the command, and tests combinations of options after the
 * walk. The result carries either `options`, or a text to print with an exit code, for help, the
 * version and usage errors alike.
 */
#include "cli/command_line.h"

#include <charconv>
#include <map>
#include <set>

#include "context/period_summary.h"
#include "settings/command_option.h"
#include "settings/profile_folder.h"
#include "trial/category_table.h"

namespace bexol::cli {
namespace {

// `options` is help text and is not parsed: which command accepts an option is decided in
// ParseArguments, so the two have to be changed together.
struct CommandInfo {
  Command command;
  const char* name;
  const char* summary;
  const char* options;  // the command's own options, one per line
};

// A row here makes the command known to FindCommand and lists it in the general help, in this
// order. An option described in a row also needs its name in IsKnownOption, if it takes a value,
// and a branch in ParseArguments.
constexpr CommandInfo kCommands[] = {
    {Command::Login, "login", "log in and store the session (encrypted) in the profile folder",
     "  --account NAME        the account (default: the stored one)\n"
     "  --password-file FILE  read the password from FILE (a trailing newline is ignored);\n"
     "                        else the stored password of the stored account, else a prompt\n"
     "                        on a terminal\n"
     "  --ask-password        ask for the password even when one is stored (after a change)\n"
     "  --captcha-file PATH   where the captcha image goes (default captcha.png in the profile);\n"
     "                        the code is read as one line from standard input\n"},
    {Command::Logout, "logout", "delete the stored session", ""},
    {Command::Status, "status",
     "today's successes and the last pass, then whether the shop still accepts the stored session (exit 0 or 2)",
     ""},
    {Command::Collect, "collect", "collect the open trials of the chosen categories and write them as CSV",
     "  --output FILE         write the CSV into FILE instead of standard output\n"
     "  --encoding utf-8|gbk  the CSV's encoding (default utf-8)\n"},
    {Command::Coupons, "coupons", "collect the coupon site and write it as CSV",
     "  --output FILE         write the CSV into FILE instead of standard output\n"
     "  --encoding utf-8|gbk  the CSV's encoding (default utf-8)\n"},
    {Command::MyTrials, "my-trials", "collect the logged-in user's own trials and write them as CSV",
     "  --output FILE         write the CSV into FILE instead of standard output\n"
     "  --encoding utf-8|gbk  the CSV's encoding (default utf-8)\n"},
    {Command::OneStop, "one-stop", "collect, filter, check and apply once, then print the pass report",
     "  --dry-run             collect, filter and check, write the rows it would apply for as\n"
     "                        CSV and send no application\n"
     "  --output FILE, --encoding utf-8|gbk   for --dry-run's CSV\n"},
    {Command::Loop, "loop", "a pass every 50 minutes with a report line after each, until stopped", ""},
    {Command::History, "history", "list the applications sent from this profile, newest first",
     "  --days N              the last N shop days (1 to 36500, default 30)\n"
     "  --verdict WORD        only these: success, refused, throttled, cap, login, no-answer,\n"
     "                        or won (applications for trials the user won)\n"
     "  --limit N             at most N rows (the newest)\n"
     "  --format csv|json     CSV (a header line) or a JSON array instead of text lines\n"
     "  --encoding utf-8|gbk  the CSV's encoding (default utf-8; gbk for a spreadsheet)\n"
     "  --output FILE         write into FILE instead of standard output\n"},
    {Command::Stats, "stats", "one line per shop day: sent and its parts, the cap, passes, wins",
     "  --days N              the last N shop days (1 to 36500, default 14)\n"
     "  --format csv|json     CSV (a header line) or a JSON array instead of an aligned table\n"
     "  --encoding utf-8|gbk  the CSV's encoding (default utf-8; gbk for a spreadsheet)\n"
     "  --output FILE         write into FILE instead of standard output\n"},
    {Command::Digest, "digest", "one message over every profile: applications, the cap, new wins, lost logins",
     "  --since-last          since the last digest (its time kept in $XDG_STATE_HOME/bexol/digest)\n"
     "  --hours N             the last N hours (1 to 876000, default 24)\n"
     "  (--notify-cmd runs once with the message in BEXOL_DIGEST, the totals in\n"
     "  BEXOL_DIGEST_SENT and BEXOL_DIGEST_WINS)\n"},
    {Command::Wins, "wins", "list the trials won in the last 30 days, newest first, with their pages",
     "  --all                 every win the history keeps\n"
     "  --refresh             read the shop's trial list first (at most once in 3 hours) and tell\n"
     "                        the wins not told yet\n"
     "  --format csv|json     CSV (UTF-8, a header line) or a JSON array instead of text lines\n"},
    {Command::Serve, "serve",
     "run every profile in one daemon and serve a web page for them (signed in, loopback by default)",
     "  --listen ADDR:PORT    where the page listens (default 127.0.0.1:8731, or listen= in\n"
     "                        [serve] of $XDG_CONFIG_HOME/bexol/serve.ini)\n"
     "  --cert FILE --key FILE  serve HTTPS with this certificate and key (PEM)\n"
     "  --plain-http          plain HTTP on a non-loopback address: a reverse proxy in front does TLS\n"
     "  --host-name NAME      a further name the browser may use for the server (repeatable)\n"
     "  --set-password        set the page's sign-in password (read without echo, or from\n"
     "                        standard input) and end; without one a token is printed at start\n"
     "  A non-loopback address needs a password, and TLS unless --plain-http.\n"
     "  Each profile is run by this daemon or by its own bexol-loop@ unit, never both.\n"},
};

// The first four options are those of the `common` map in ParseArguments, which accepts them after
// any command; --help is handled there on its own.
constexpr const char* kCommonOptions =
    "  --profile NAME        the profile folder $XDG_CONFIG_HOME/bexol/NAME (default: default)\n"
    "  --config-dir DIR      use DIR as the profile folder\n"
    "  --site-file PATH      the shop's site file (default: found in the profile folder, beside\n"
    "                        the program, then in the installed data folder)\n"
    "  --notify-cmd CMD      run CMD with /bin/sh -c after every pass, the report in BEXOL_*\n"
    "                        environment variables (default: the profile's file \"notify\",\n"
    "                        mode 0600, else notify-cmd in [cli] of bexol.ini)\n"
    "  --help                this text\n";

// Shown for the commands TakesOverrides names. The index range 0 to 11 is written out here and in
// the error for --categories, while the check itself uses kCategoryCount.
constexpr const char* kOverrideOptions =
    "  --categories 0,3,11   the categories of this run (indexes 0 to 11)\n"
    "  --filter-words TEXT   the filter words of this run\n"
    "  --keep-words TEXT     the keep words of this run: a name holding one is never filtered\n"
    "                        out by a filter word\n"
    "  --max-units N         leave out trials with more than N units\n"
    "  --min-price N         leave out trials cheaper than N\n"
    "  --follow-shop         follow the shop with every application\n"
    "  --daily-limit N       stop applying once today's successes reach N (0: no limit)\n"
    "  --no-skip-known       check rows the history knows as applied or refused for good\n"
    "  (these never change the stored settings)\n";

// Names must match in full and in case; an abbreviated command gives null. The pointer leads into
// the constant table, so it stays valid for the whole run.
const CommandInfo* FindCommand(const std::string& name) {
  for (const CommandInfo& info : kCommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// The fallback to the first row only keeps the reference valid for a command without a row; a
// command that came from FindCommand has one.
const CommandInfo& InfoOf(Command command) {
  for (const CommandInfo& info : kCommands) {
    if (info.command == command) return info;
  }
  return kCommands[0];
}

// Decides both sides at once: which commands the parser lets take overrides, and which help texts
// show that section.
bool TakesOverrides(Command c) { return c == Command::Collect || c == Command::OneStop || c == Command::Loop; }
// Covers --output and --encoding for the CSV commands. OneStop is among them because of --dry-run,
// and the check after the walk refuses the two options without it. History and Stats are accepted
// in their own conditions.
bool WritesTable(Command c) {
  return c == Command::Collect || c == Command::Coupons || c == Command::MyTrials || c == Command::OneStop;
}

// The whole text must be one integer that fits a long long: "12x" fails because parsing stops
// before the end, and too many digits fail with an out-of-range error. The number is dropped,
// since the caller keeps the text.
bool IsNumber(const std::string& text) {
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "0,3,11" into indexes; nullopt when a part is not an index.
std::optional<std::vector<int>> ParseCategories(const std::string& text) {
  std::vector<int> indexes;
  std::set<int> seen;
  size_t start = 0;
  // With <= a trailing comma still yields one last, empty part: for "0," the second round starts
  // at 2, the size of the text, and the empty part is refused. An empty text is refused in the
  // same way. For "0,3,11" the rounds start at 0, 2 and 4, and the next start, 7, ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    int index = -1;
    const auto result = std::from_chars(part.data(), part.data() + part.size(), index);
    // from_chars skips no blanks and takes no plus sign, so "0, 3" is refused. The test on the end
    // pointer refuses "3x", which would otherwise count as 3.
    if (part.empty() || result.ec != std::errc() || result.ptr != part.data() + part.size() || index < 0 ||
        index >= kCategoryCount) {
      return std::nullopt;
    }
    // A repeated index is dropped without an error and the first mention keeps its place: "3,0,3"
    // gives 3, 0.
    if (seen.insert(index).second) indexes.push_back(index);
    start = end + 1;
  }
  return indexes;
}

constexpr int64_t kMostDays = 36500;
// The same span as kMostDays, 36500 times 24. Both limits fit an int, which the casts in
// ParseArguments rely on.
constexpr int64_t kMostHours = 876000;
constexpr int64_t kMostRows = 1000000000;

// A whole number written in digits only, within [least, most].
std::optional<int64_t> NumberIn(const std::string& text, int64_t least, int64_t most) {
  int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The sign is tested on the text because from_chars accepts a minus: "-0" would parse as 0 and
  // pass wherever `least` is 0. The text is tested for emptiness first, before its first character
  // is read.
  if (text.empty() || text[0] == '-' || text[0] == '+' || result.ec != std::errc() ||
      result.ptr != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

// The words are the keys of SummaryParts plus "won", which is not looked up there. The help of
// `history` and the error for --verdict spell the words out and must follow a change of the keys.
bool IsVerdictWord(const std::string& word) {
  if (word == "won") return true;
  for (const SummaryPart& part : SummaryParts()) {
    if (word == part.key) return true;
  }
  return false;
}

// The options some command takes: a name outside them is a mistyped one, not a misplaced one.
bool IsKnownOption(const std::string& name) {
  // A new option that takes a value has to be added here too; without it ParseArguments calls the
  // option unknown before its own branch is reached. The set is built at the first call and kept.
  static const std::set<std::string> known = {
      "--profile",   "--config-dir", "--site-file", "--notify-cmd",   "--account",       "--password-file",
      "--captcha-file", "--days",    "--hours",     "--limit",        "--verdict",       "--format",
      "--output",    "--encoding",   "--categories", "--filter-words", "--keep-words",   "--max-units",
      "--min-price", "--daily-limit", "--listen",   "--cert",         "--key",           "--host-name",
      "--dry-run",   "--ask-password", "--follow-shop", "--since-last", "--all",         "--refresh",
      "--plain-http", "--set-password", "--no-skip-known"};
  return known.count(name) > 0;
}

// Leaves `options` unset, so the caller has a text and a status but nothing to run. The status is
// the same number as kExitUsage in cli_run.h.
ParsedArguments UsageError(const std::string& reason) {
  ParsedArguments parsed;
  parsed.text = "bexol-cli: " + reason + " (see bexol-cli --help)";
  parsed.exitCode = 64;
  return parsed;
}

}  // namespace

std::string GeneralHelp() {
  std::string text =
      "usage: bexol-cli COMMAND [OPTIONS]\n"
      "Applies for the shop's free trials without a window, with the same workflow as bexol.\n\n"
      "Commands:\n";
  for (const CommandInfo& info : kCommands) {
    std::string name = info.name;
    // Pads the names so that the summaries line up. resize would also cut a longer name: the
    // longest now, "my-trials", has 9 characters and leaves two blanks, so a name of more than 10
    // needs a wider column.
    name.resize(11, ' ');
    text += "  " + name + info.summary + "\n";
  }
  text += "\nOptions of every command:\n" + std::string(kCommonOptions) +
          "\n`bexol-cli COMMAND --help` lists a command's own options; `bexol-cli --version` the version.\n"
          "Exit status: 0 done, 1 failure, 2 no valid login, 64 usage error, 130 after SIGINT.\n";
  return text;
}

std::string CommandHelp(Command command) {
  const CommandInfo& info = InfoOf(command);
  std::string text = "usage: bexol-cli " + std::string(info.name) + " [OPTIONS]\n" + info.summary + ".\n";
  // Some commands have no options of their own and get no heading. `loop` is one of them, yet the
  // next line still gives it the overrides.
  if (info.options[0] != '\0') text += "\nOptions:\n" + std::string(info.options);
  if (TakesOverrides(command)) text += "\nOverrides of one run:\n" + std::string(kOverrideOptions);
  if (command == Command::Serve) {
    // Every profile is served: only the site file and the help apply of the common options.
    text += "\nCommon options:\n"
            "  --site-file PATH      the shop's site file, given to every profile the daemon runs\n"
            "  --help                this text\n";
    return text;
  }
  text += "\nCommon options:\n" + std::string(kCommonOptions);
  return text;
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  // Needed before the first element is read below.
  if (arguments.empty()) return UsageError("no command given");
  const std::string& first = arguments[0];
  // General help and the version are recognised only as the first argument; what follows them is
  // not looked at.
  if (first == "--help" || first == "-h" || first == "help") {
    parsed.text = GeneralHelp();
    return parsed;
  }
  if (first == "--version") {
    parsed.text = std::string("bexol-cli ") + BEXOL_VERSION + "\n";
    return parsed;
  }
  const CommandInfo* info = FindCommand(first);
  if (!info) {
    // The command has to come first, so `--profile NAME loop` gets a message about the order
    // instead of one about an unknown command.
    return UsageError(first.starts_with("-") ? "options stand after the command: " + first
                                             : "unknown command: " + first);
  }
  // Filled step by step, partly through the pointers in `common`, and copied into `parsed` only
  // after the last check, so a refused command line never hands out half-read options.
  CliOptions options;
  options.command = info->command;
  options.commandName = info->name;
  const Command c = info->command;

  // Options that take a value, and the commands that accept them (none: every command).
  const std::map<std::string, std::string*> common = {{"--profile", &options.profile},
                                                      {"--config-dir", &options.configDir},
                                                      {"--site-file", &options.siteFile},
                                                      {"--notify-cmd", &options.notifyCommand}};
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    // Splits `--name=VALUE`, leaving the bare name in `name` for the comparisons below. Without an
    // inline value the next argument is read further down, once the option is known to need one.
    const std::optional<std::string> inlineValue = TakeInlineValue(name);
    // Help ends the walk at once, so mistakes after it go unreported, while one before it has
    // already been returned as an error.
    if (name == "--help" || name == "-h") {
      parsed.text = CommandHelp(c);
      return parsed;
    }
    // Handles a switch without a value. An empty result means it was accepted and its target set;
    // otherwise the caller returns the error it holds. The command is checked before the value, so
    // `collect --dry-run=1` is told that the option does not belong to collect.
    const auto flag = [&](bool allowed, bool& target) -> std::optional<ParsedArguments> {
      if (!allowed) return UsageError(name + " is not an option of " + info->name);
      if (inlineValue) return UsageError(name + " takes no value");
      target = true;
      return std::nullopt;
    };
    if (name == "--dry-run") {
      if (auto error = flag(c == Command::OneStop, options.dryRun)) return *error;
      continue;
    }
    if (name == "--ask-password") {
      if (auto error = flag(c == Command::Login, options.askPassword)) return *error;
      continue;
    }
    if (name == "--follow-shop") {
      if (auto error = flag(TakesOverrides(c), options.overrides.followShop)) return *error;
      continue;
    }
    if (name == "--since-last") {
      if (auto error = flag(c == Command::Digest, options.sinceLast)) return *error;
      continue;
    }
    if (name == "--all" || name == "--refresh") {
      // Both switches share one rule, and the conditional picks the field that the lambda sets
      // through its reference.
      if (auto error = flag(c == Command::Wins, name == "--all" ? options.allWins : options.refresh)) return *error;
      continue;
    }
    if (name == "--plain-http" || name == "--set-password") {
      if (auto error = flag(c == Command::Serve, name == "--plain-http" ? options.plainHttp : options.setPassword)) {
        return *error;
      }
      continue;
    }
    if (name == "--no-skip-known") {
      if (auto error = flag(TakesOverrides(c), options.overrides.noSkipKnown)) return *error;
      continue;
    }
    if (!name.starts_with("-")) return UsageError("unexpected argument: " + name);
    // Tells a mistyped name from a misplaced one before a value is asked for. --password is let
    // through although it is not in the list, so that it reaches its own message below.
    if (!IsKnownOption(name) && name != "--password") return UsageError("unknown option: " + name);
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as it stands, even when it looks like an option: `--output
      // --dry-run` names a file. Moving `i` forward keeps the value from being read again as an
      // argument.
      value = arguments[++i];
    } else {
      return UsageError("missing value after " + name);
    }
    // From here each branch pairs an option with the commands that take it. A known option given
    // to another command matches none and falls to the last branch: `collect --account NAME` ends
    // there. Plain assignment means that a repeated option keeps its last value.
    if (const auto found = common.find(name); found != common.end()) {
      *found->second = value;
    } else if (c == Command::Login && name == "--account") {
      options.account = value;
    } else if (c == Command::Login && name == "--password-file") {
      options.passwordFile = value;
    } else if (c == Command::Login && name == "--captcha-file") {
      options.captchaFile = value;
    } else if ((c == Command::History || c == Command::Stats) && name == "--days") {
      const std::optional<int64_t> days = NumberIn(value, 1, kMostDays);
      if (!days) return UsageError("--days takes a whole number from 1 to " + std::to_string(kMostDays));
      // The range check above has already limited the number to 36500, so the cast loses nothing.
      options.days = static_cast<int>(*days);
    } else if (c == Command::Digest && name == "--hours") {
      const std::optional<int64_t> hours = NumberIn(value, 1, kMostHours);
      if (!hours) return UsageError("--hours takes a whole number from 1 to " + std::to_string(kMostHours));
      options.hours = static_cast<int>(*hours);
    } else if (c == Command::History && name == "--limit") {
      const std::optional<int64_t> limit = NumberIn(value, 1, kMostRows);
      if (!limit) return UsageError("--limit takes a whole number from 1 to " + std::to_string(kMostRows));
      options.limit = *limit;
    } else if (c == Command::History && name == "--verdict") {
      // Checked here so that a mistyped word is a usage error and does not travel on as a filter.
      if (!IsVerdictWord(value)) {
        return UsageError("--verdict takes success, refused, throttled, cap, login, no-answer or won");
      }
      options.verdict = value;
    } else if (c == Command::Wins && name == "--format") {
      if (value != "csv" && value != "json") return UsageError("--format takes csv or json");
      options.format = value;
    } else if ((c == Command::History || c == Command::Stats) && name == "--format") {
      if (value != "csv" && value != "json") return UsageError("--format takes csv or json");
      options.format = value;
    } else if ((WritesTable(c) || c == Command::History || c == Command::Stats) && name == "--output") {
      options.output = value;
    } else if ((c == Command::History || c == Command::Stats) && name == "--encoding") {
      if (value != "utf-8" && value != "gbk") return UsageError("--encoding takes utf-8 or gbk");
      options.gbk = value == "gbk";
    } else if (WritesTable(c) && name == "--encoding") {
      if (value != "utf-8" && value != "gbk") return UsageError("--encoding takes utf-8 or gbk");
      options.gbk = value == "gbk";
    } else if (TakesOverrides(c) && name == "--categories") {
      options.overrides.categories = ParseCategories(value);
      // ParseCategories gives nullopt for a bad list. That leaves the override unset, which is
      // also how a run without --categories would look, so the error has to be returned here.
      if (!options.overrides.categories) return UsageError("--categories takes indexes 0 to 11 joined by ','");
    } else if (TakesOverrides(c) && name == "--filter-words") {
      options.overrides.filterWords = value;
    } else if (TakesOverrides(c) && name == "--keep-words") {
      options.overrides.keepWords = value;
    } else if (TakesOverrides(c) && (name == "--max-units" || name == "--min-price")) {
      // Only the form is checked. The text itself is stored, so leading zeros stay as typed.
      if (!IsNumber(value)) return UsageError(name + " takes a whole number");
      (name == "--max-units" ? options.overrides.maxUnits : options.overrides.minPrice) = value;
    } else if (TakesOverrides(c) && name == "--daily-limit") {
      // This `parsed` hides the outer one inside the branch. Reading into an int sets the upper
      // bound: 2147483648 is out of range and refused. The test for a leading minus is there for
      // "-0", which parses as 0 and would pass `limit < 0`.
      int limit = 0;
      const auto parsed = std::from_chars(value.data(), value.data() + value.size(), limit);
      if (value.empty() || parsed.ec != std::errc() || parsed.ptr != value.data() + value.size() || limit < 0 ||
          value.starts_with("-")) {
        return UsageError("--daily-limit takes a whole number from 0 to 2147483647 (0: no limit)");
      }
      options.overrides.dailyLimit = value;
    } else if (c == Command::Serve && name == "--listen") {
      options.listen = value;
    } else if (c == Command::Serve && (name == "--cert" || name == "--key")) {
      (name == "--cert" ? options.certFile : options.keyFile) = value;
    } else if (c == Command::Serve && name == "--host-name") {
      // Collects instead of replacing: each --host-name adds one entry, in the order given.
      options.hostNames.push_back(value);
    } else if (name == "--password") {
      // Reached for any command, so the advice does not depend on where the option was tried.
      // Arguments can be seen in process lists and shell history, and the message does not repeat
      // the value.
      return UsageError("the password is never taken from the command line: use --password-file");
    } else {
      return UsageError(name + " is not an option of " + info->name);
    }
  }
  // Tested after the walk because --config-dir may stand before or after --profile. With a folder
  // given, the profile name is not checked.
  if (options.configDir.empty() && !IsValidProfileName(options.profile)) {
    return UsageError("--profile takes letters, digits, '-', '_' and '.' only");
  }
  // The test compares values, so an explicit --profile with the default name passes just as an
  // absent one does.
  if (c == Command::Serve && (!options.configDir.empty() || options.profile != kDefaultProfile)) {
    return UsageError("serve runs every profile: --profile and --config-dir do not apply");
  }
  // An accepted --hours is at least 1, so it trips this test whichever of the two options came
  // first.
  if (options.sinceLast && options.hours > 0) return UsageError("--since-last and --hours exclude each other");
  // Has to wait for the end of the walk, since --dry-run may come after --output. Without it
  // `one-stop` prints a report and has no CSV for these options to act on.
  if (c == Command::OneStop && !options.dryRun && (!options.output.empty() || options.gbk)) {
    return UsageError("--output and --encoding go with --dry-run");
  }
  parsed.options = options;
  return parsed;
}

}  // namespace bexol::cli
