// bexol-cli: the workflow of the window, driven from a console (cron, systemd, a server).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "cli/digest_command.h"
#include "serve/serve_command.h"
#include "settings/profile_folder.h"
#include "settings/profile_lock.h"

namespace {

using namespace bexol;
using namespace bexol::cli;

// A run that has not ended this long after SIGINT or SIGTERM is ended at once.
constexpr int kStopGraceMilliseconds = 1500;

bool NeedsShop(Command command) {
  return command != Command::Logout && command != Command::History && command != Command::Stats;
}
// Commands that neither send applications nor write a file of the profile take no lock, so
// they run beside a loop or a window; every other command holds the profile's lock.
bool ReadsOnly(Command command) {
  return command == Command::Status || command == Command::History || command == Command::Stats;
}

int Dispatch(CliRun& run) {
  switch (run.options.command) {
    case Command::Login:
      return RunLogin(run);
    case Command::Logout:
      return RunLogout(run);
    case Command::Status:
      return RunStatus(run);
    case Command::Collect:
    case Command::Coupons:
    case Command::MyTrials:
      return RunTableCommand(run);
    case Command::OneStop:
      return RunOneStopCommand(run);
    case Command::Loop:
      return RunLoopCommand(run);
    case Command::History:
      return RunHistoryCommand(run);
    case Command::Stats:
      return RunStatsCommand(run);
    case Command::Wins:
      return RunWinsCommand(run);
    case Command::Digest:
      return RunDigest(run.options);
    case Command::Serve:
      return kExitFailure;  // runs before any profile is chosen
  }
  return kExitFailure;
}

// Ends the pool's tasks when it goes out of scope.
struct TasksEndFirst {
  explicit TasksEndFirst(Context& c) : context(c) {}
  Context& context;
  TasksEndFirst(const TasksEndFirst&) = delete;
  TasksEndFirst& operator=(const TasksEndFirst&) = delete;
  ~TasksEndFirst() { context.EndTasks(); }
};

int Fail(const std::string& line, int status = kExitFailure) {
  std::cerr << "bexol-cli: " << line << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread leaves the stop signals to the watcher.
  StopSignals signals;

  const ParsedArguments parsed = ParseArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!parsed.options) {
    if (parsed.exitCode == 0) {
      std::cout << parsed.text;
    } else {
      std::cerr << parsed.text << "\n";
    }
    return parsed.exitCode;
  }
  const CliOptions& options = *parsed.options;
  // Every profile, read only: no profile folder of its own, no lock.
  if (options.command == Command::Digest) return RunDigest(options);
  // Every profile, each locked by the hub that runs it: no folder or lock of its own.
  if (options.command == Command::Serve) return serve::RunServe(options, signals);

  const bool givenFolder = !options.configDir.empty();
  const std::string folder = givenFolder ? options.configDir : ProfileFolderPath(options.profile);
  std::string error;
  std::string warning;
  // wins reads only, unless it reads the shop's list too.
  const bool listsWins = options.command == Command::Wins && !options.refresh;
  if (ReadsOnly(options.command) || listsWins) {
    // A command that only reads makes nothing: a mistyped profile is said, not made empty.
    std::error_code missing;
    if (!std::filesystem::is_directory(folder, missing)) return Fail("没有这个配置：" + folder);
  } else if (!(givenFolder ? EnsureGivenFolder(folder, &error, &warning) : EnsurePrivateFolder(folder, &error))) {
    return Fail(error);
  }
  if (!warning.empty()) std::cerr << "bexol-cli: warning: " << warning << "\n";
  ProfileLock lock;
  if (!ReadsOnly(options.command) && !listsWins && !lock.Acquire(folder, &error)) return Fail(error);

  SecretKeyFiles keys{DefaultSecretKeyFile()};
  Context context(folder, keys);
  context.SetFilterWordsPath(folder + "/" + std::string(kFilterWordsFileName));
  const std::string siteFile =
      options.siteFile.empty() ? FindSiteFile(folder, ExecutableDirectory()) : options.siteFile;
  if (NeedsShop(options.command) && !listsWins) {
    if (siteFile.empty()) return Fail("no site file: put bexol-site.ini into " + folder + " or give --site-file");
    if (::access(siteFile.c_str(), R_OK) != 0) return Fail("cannot read the site file " + siteFile);
    context.SetSiteFilePath(siteFile);
    context.LoadSiteSettings();
  } else if (!siteFile.empty() && ::access(siteFile.c_str(), R_OK) == 0) {
    context.SetSiteFilePath(siteFile);  // the shop's day zone, for the history's days
    context.LoadSiteSettings();
  }

  ConsoleDesk desk(context);
  // Page tasks hold the desk and the context: they end before the desk goes, and the desk
  // before the context.
  const TasksEndFirst tasksEndFirst{context};
  if (!signals.Watch(context, kStopGraceMilliseconds)) return Fail("cannot watch for stop signals");
  warning.clear();
  std::string notifyCommand = ConfiguredNotifyCommand(options.notifyCommand, folder, context.Settings().Path(), &warning);
  if (!warning.empty()) desk.Say(warning);
  CliRun run{options,  folder, givenFolder ? folder : options.profile, keys, context, desk, signals,
             std::move(notifyCommand)};
  int status = Dispatch(run);
  signals.Finished();
  // A stop signal decides the status, unless the run found no valid login.
  if (signals.Received() != 0 && status != kExitNoLogin) status = StopSignals::ExitStatusOf(signals.Received());
  return status;
}
