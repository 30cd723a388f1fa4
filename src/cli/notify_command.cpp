#include "cli/notify_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "text/convert.h"

extern char** environ;

namespace bexol::cli {
namespace {

constexpr int kPollMilliseconds = 20;

// The spawn attributes and file actions, released whatever happens.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Environment ReportEnvironment(const PassReport& report, const std::string& profile) {
  return {{"BEXOL_COLLECTED", std::to_string(report.collected)},
          {"BEXOL_KEPT", std::to_string(report.kept)},
          {"BEXOL_ALREADY", std::to_string(report.alreadyApplied)},
          {"BEXOL_APPLIED", std::to_string(report.applied)},
          {"BEXOL_REFUSED", std::to_string(report.refused)},
          {"BEXOL_END", PassEndWord(report.end)},
          {"BEXOL_SUMMARY", GbkToUtf8(PassReportLine(report))},
          {"BEXOL_PROFILE", profile}};
}

Environment LoginEndEnvironment(const std::string& profile) {
  PassReport report;
  report.end = PassEnd::NotLoggedIn;
  return ReportEnvironment(report, profile);
}

std::string RunNotifyCommand(const std::string& command, const Environment& extra, int timeoutMilliseconds,
                             const std::function<void(pid_t group)>& onGroup) {
  // The process's environment without the variables set here, then those.
  std::set<std::string> names;
  for (const auto& [name, value] : extra) names.insert(name);
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    if (!names.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  SpawnSetup setup;
  // Its own process group (so a timeout kills what it started too), the default signal
  // mask and dispositions, no input, and its output on standard error.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, 2, 1);
  // curl keeps its connections without close-on-exec: nothing but 0 to 2 reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  pid_t pid = 0;
  if (const int error = posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attributes, argv, envp.data()); error != 0) {
    return std::string("bexol-cli: the notify command could not be started: ") + std::strerror(error);
  }
  if (onGroup) onGroup(pid);
  // Forgotten however the wait below ends.
  struct GroupGone {
    const std::function<void(pid_t)>& onGroup;
    ~GroupGone() {
      if (onGroup) onGroup(0);
    }
  } gone{onGroup};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return "bexol-cli: the notify command was lost";
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "bexol-cli: the notify command ran longer than " + std::to_string(timeoutMilliseconds / 1000) +
             " s and was ended";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status)) return "bexol-cli: the notify command failed with status " + std::to_string(WEXITSTATUS(status));
  return "bexol-cli: the notify command ended by signal " + std::to_string(WTERMSIG(status));
}

std::string ConfiguredNotifyCommand(const std::string& given, const std::string& folder,
                                    const std::string& fromSettings, std::string* warning) {
  if (!given.empty()) return given;
  const std::string path = folder + "/" + kNotifyFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while (own && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (!own) {
      if (warning) *warning = "bexol-cli: " + path + " is not used: it must be your own file with mode 0600 (chmod 600 " + path + ")";
    } else {
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (!text.empty()) return text;
    }
  }
  return fromSettings;
}

}  // namespace bexol::cli
