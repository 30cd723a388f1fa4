/*
 * Runs the program as a child process with its three standard streams on pipes. The constructor
 * spawns it and hands over the whole input; ReadSome then moves what arrives on either output pipe
 * into result_. WaitForError and Wait are both loops over ReadSome, so text read by the first is
 * still in the result of the second. Wait reaps the child and clears pid_, which leaves the
 * destructor nothing to kill.
 */
#include "cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace bexol::testing {

CliProcess::CliProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       const std::string& input) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of this child and of others spawned later: an
  // inherited write end would hold off end of file. The dup2 actions below give the child
  // descriptors 0 to 2 without that flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> args = {BEXOL_CLI_PROGRAM};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete first; growing it
  // afterwards would move them.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const int error = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (error != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(error));
  // The input is small: it fits the pipe whole.
  if (!input.empty()) {
    [[maybe_unused]] const ssize_t n = ::write(in[1], input.data(), input.size());
  }
  ::close(in[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

CliProcess::~CliProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

bool CliProcess::ReadSome(int timeoutMs) {
  // poll skips a negative descriptor, so a pipe already closed can keep its place here.
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  // A timeout returns true as well: it says only that a pipe is still open.
  if (::poll(fds, 2, timeoutMs) <= 0) return true;
  int* owned[2] = {&outFd_, &errFd_};
  std::string* sinks[2] = {&result_.out, &result_.err};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    // Zero is end of file, and a read error closes the pipe too.
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(n));
    } else {
      ::close(*owned[i]);
      *owned[i] = -1;
    }
  }
  return true;
}

bool CliProcess::WaitForError(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (result_.err.find(text) == std::string::npos) {
    // Rounds of at most 50 ms bound how far the wait can overrun the limit.
    if (std::chrono::steady_clock::now() >= end || !ReadSome(50)) return result_.err.find(text) != std::string::npos;
  }
  return true;
}

void CliProcess::Signal(int signal) { ::kill(pid_, signal); }

CliResult CliProcess::Wait() {
  while (ReadSome(200)) {
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // A reaped pid may be given to another process, so the destructor must not signal it.
  pid_ = -1;
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result_;
}

CliResult RunCli(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::string& input) {
  CliProcess process(arguments, environment, input);
  return process.Wait();
}

}  // namespace bexol::testing
