// bexol-cli history over a history file of many applications, run as the user runs it: the
// wall time and the peak resident memory (max RSS) of the child, its output into /dev/null.
//   build/bexol-bench-history-cli [--rows N] [--folder DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "history_fill.h"
#include "history/history_store.h"

namespace {

struct ChildRun {
  int status = -1;
  double seconds = 0;
  long maxRssKb = 0;
};

ChildRun RunToNull(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ChildRun run;
  int status = 0;
  struct rusage usage {};
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKb = usage.ru_maxrss;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t rows = 1000000;
  std::string folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rows") rows = std::atoll(argv[i + 1]);
    if (name == "--folder") folder = argv[i + 1];
  }
  const bool keep = !folder.empty();
  if (!keep) folder = std::filesystem::temp_directory_path() / ("bexol-history-cli-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = bexol::history::HistoryPath(folder);
  if (!std::filesystem::exists(path)) {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::printf("filling %lld applications...\n", static_cast<long long>(rows));
    std::fflush(stdout);
    // Filled in a child: a fork copies the parent's resident size into the child's peak, so the
    // parent stays small for the measured runs.
    const pid_t filler = ::fork();
    if (filler == 0) {
      const std::string failure = bexol::bench::FillHistory(path, rows, now);
      if (!failure.empty()) std::fprintf(stderr, "cannot fill %s: %s\n", path.c_str(), failure.c_str());
      ::_exit(failure.empty() ? 0 : 1);
    }
    int status = 0;
    if (filler < 0 || ::waitpid(filler, &status, 0) != filler || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return 1;
    }
  }
  const std::vector<std::vector<std::string>> commands = {
      {"--format", "json"}, {"--format", "csv"}, {}, {"--format", "json", "--limit", "100"}};
  for (const auto& extra : commands) {
    std::vector<std::string> arguments = {BEXOL_CLI_PROGRAM, "history", "--days", "3650", "--config-dir", folder};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ChildRun run = RunToNull(arguments);
    std::string shown = "history --days 3650";
    for (const std::string& e : extra) shown += " " + e;
    std::printf("%-46s exit %d  %6.2f s  max RSS %6.1f MB\n", shown.c_str(), run.status, run.seconds,
                static_cast<double>(run.maxRssKb) / 1024);
  }
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
