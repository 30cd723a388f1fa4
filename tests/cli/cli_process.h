#pragma once
// bexol-cli as a child process: its arguments, a private configuration and data home, the
// text it reads on standard input, and what it wrote and how it ended.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bexol::testing {

struct CliResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  // Starts the program with the variables `environment` ("NAME=value") added to the test's.
  CliProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const std::string& input);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Reads its output until standard error holds `text` or the time is up; true when it does.
  bool WaitForError(const std::string& text, std::chrono::milliseconds limit);
  void Signal(int signal);
  // Reads everything until it ends.
  CliResult Wait();

 private:
  // One round of reading with up to `timeoutMs` of waiting; false once both pipes are closed.
  bool ReadSome(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  CliResult result_;
};

// Runs it to the end.
CliResult RunCli(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::string& input = "");

}  // namespace bexol::testing
