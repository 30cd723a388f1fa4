#include "cli/notify_command.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "settings/atomic_file.h"
#include "settings/profile_file.h"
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

// A descriptor closed whatever happens.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// SIGPIPE held back in this thread while it writes to the command's input; one that came
// meanwhile is taken before the mask is restored, so it never reaches the process.
struct PipeSignalHeld {
  sigset_t pipe;
  sigset_t old;
  PipeSignalHeld() {
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
  }
  ~PipeSignalHeld() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 && sigismember(&old, SIGPIPE) != 1) {
      const timespec now{0, 0};
      sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
};

// A file whose text may name a command run as the user: read through no link, and trusted
// only when no one else could have written it or put it there.
struct CommandFile {
  bool exists = false;
  bool trusted = false;
  std::string text;
  std::string why;  // what is wrong with it when it is not trusted
};

CommandFile ReadCommandFile(const std::string& folder, const std::string& path) {
  CommandFile file;
  Fd fd;
  fd.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd.fd < 0) {
    file.exists = errno != ENOENT;
    file.why = errno == ELOOP ? "it is a link" : std::string("it cannot be read: ") + std::strerror(errno);
    // What a link leads to is read only to tell whether it names a command at all.
    if (errno == ELOOP) file.text = ReadWholeFile(path).value_or("");
    return file;
  }
  file.exists = true;
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    file.why = "it is not a regular file";
    return file;
  }
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd.fd, buffer, sizeof buffer)) > 0) file.text.append(buffer, static_cast<size_t>(n));
  struct stat dir {};
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    file.why = "it must be your own file with mode 0600 (chmod 600 " + path + ")";
  } else if (::stat(folder.c_str(), &dir) != 0 || (dir.st_uid != ::geteuid() && dir.st_uid != 0) ||
             (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    file.why = "its folder " + folder + " may be written by other users (chmod 700 " + folder + ")";
  } else {
    file.trusted = true;
  }
  return file;
}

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
                             const std::function<void(pid_t group)>& onGroup, std::string_view standardInput) {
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
  // mask and dispositions, only the input given, and its output on standard error.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  // The input goes through a pipe written below while the command runs; its reading end
  // is the child's alone once spawned.
  Fd inputRead;
  Fd inputWrite;
  if (!standardInput.empty()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return std::string("bexol-cli: the notify command could not be started: ") + std::strerror(errno);
    }
    inputRead.fd = fds[0];
    inputWrite.fd = fds[1];
    ::fcntl(inputWrite.fd, F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&setup.actions, inputRead.fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  }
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
  inputRead.Close();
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
  // A command that stops reading ends the writing (EPIPE), not this process (SIGPIPE).
  const PipeSignalHeld pipeSignal;
  std::string_view unwritten = standardInput;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return "bexol-cli: the notify command was lost";
    if (inputWrite.fd >= 0) {
      pollfd writable{inputWrite.fd, POLLOUT, 0};
      if (::poll(&writable, 1, kPollMilliseconds) > 0) {
        const ssize_t n = ::write(inputWrite.fd, unwritten.data(), unwritten.size());
        if (n > 0) unwritten.remove_prefix(static_cast<size_t>(n));
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || unwritten.empty()) inputWrite.Close();
      }
      if (std::chrono::steady_clock::now() < deadline) continue;
    }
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
                                    const std::string& settingsPath, std::string* warning) {
  if (!given.empty()) return given;
  const auto refuse = [&](const std::string& what, const std::string& why) {
    if (!warning) return;
    *warning += (warning->empty() ? "bexol-cli: " : "; ") + what + " is not used: " + why;
  };
  const std::string path = folder + "/" + kNotifyFileName;
  const CommandFile notify = ReadCommandFile(folder, path);
  if (notify.exists && !notify.trusted) {
    refuse(path, notify.why);
  } else {
    std::string text = notify.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) return text;
  }

  const size_t slash = settingsPath.rfind('/');
  const std::string settingsFolder = slash == std::string::npos ? "." : slash == 0 ? "/" : settingsPath.substr(0, slash);
  const CommandFile settings = ReadCommandFile(settingsFolder, settingsPath);
  const std::string command = GbkToUtf8(ProfileValue(settings.text, "cli", "notify-cmd"));
  if (command.empty()) return "";
  if (settings.trusted) return command;
  refuse("notify-cmd of " + settingsPath, settings.why);
  return "";
}

}  // namespace bexol::cli
