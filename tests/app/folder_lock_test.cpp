// One settings folder, one program: the real window and bexol-cli on the same folder, each
// as a process of its own. Whichever comes second is refused before it contacts a site or
// writes a file; a command that only reads (status) runs beside either.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "app/folder_claim.h"
#include "cli/cli_process.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace bexol {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;
using testing::CliProcess;
using testing::CliResult;
using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A copy of the real program in its own folder (its settings beside it), standard error
// into a file of that folder; killed at the end if still running.
class WindowProcess {
 public:
  WindowProcess(const testsupport::TempDir& folder, const std::vector<std::string>& environment)
      : errorFile_(folder.File("window.err")) {
    const std::string program = folder.File("bexol");
    if (!std::filesystem::exists(program)) std::filesystem::copy_file(BEXOL_PROGRAM_PATH, program);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WindowProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string Errors() const {
    std::ifstream in(errorFile_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The wait status once it has ended within `limit`.
  std::optional<int> Ended(std::chrono::seconds limit) {
    WaitUntil(
        [this] {
          int status = 0;
          if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
          return status_.has_value();
        },
        limit);
    return status_;
  }
  void Signal(int signal) { ::kill(pid_, signal); }

 private:
  std::string errorFile_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class FolderLock : public ::testing::Test {
 protected:
  LoopbackServer silent;  // every site: start-up stays inside its first request
  testsupport::TempDir folder;
  std::vector<std::string> environment;

  void SetUp() override {
    ScriptedAnswer never;
    never.kind = ScriptedAnswer::Kind::NeverAnswer;
    silent.SetDefault(never);
    ASSERT_TRUE(silent.Started());
    std::string sites = "[site]\n";
    for (const char* site : {"trial", "price", "login", "captcha", "coupon", "counter", "notice"}) {
      sites += std::string(site) + "=127.0.0.1:" + std::to_string(silent.Port()) + "\n";
    }
    folder.Write("bexol-site.ini", sites);
    folder.Write("bexol.ini", "[user]\r\nnu=4\r\n");
    environment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + folder.Path().string(),
                   "XDG_CONFIG_HOME=" + folder.File("config"), "XDG_DATA_HOME=" + folder.File("data"),
                   "XDG_RUNTIME_DIR=" + folder.Path().string()};
  }
  void TearDown() override { silent.Stop(); }

  std::vector<std::string> OnTheFolder(std::vector<std::string> arguments) const {
    arguments.insert(arguments.end(), {"--config-dir", folder.Path().string(), "--site-file", folder.File("bexol-site.ini")});
    return arguments;
  }
  bool FirstRequestArrived() {
    return WaitUntil([this] { return silent.RequestCount() > 0; }, std::chrono::seconds(20));
  }
};

TEST_F(FolderLock, AWindowKeepsAConsoleRunOffItsFolderButNotStatus) {
  WindowProcess window(folder, environment);
  ASSERT_TRUE(window.Started());
  ASSERT_TRUE(FirstRequestArrived()) << window.Errors();

  const size_t requests = silent.RequestCount();
  const CliResult oneStop = testing::RunCli(OnTheFolder({"one-stop"}), environment);
  EXPECT_EQ(oneStop.status, 1);
  EXPECT_NE(oneStop.err.find("in use by another bexol"), std::string::npos) << oneStop.err;
  // Status takes no lock: it runs, and finds no stored session.
  const CliResult status = testing::RunCli(OnTheFolder({"status"}), environment);
  EXPECT_EQ(status.status, 2) << status.err;
  EXPECT_EQ(status.err.find("in use"), std::string::npos) << status.err;
  EXPECT_EQ(silent.RequestCount(), requests) << "the refused run contacted a site";

  window.Signal(SIGTERM);
  const std::optional<int> ended = window.Ended(std::chrono::seconds(5));
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
}

TEST_F(FolderLock, AConsoleRunKeepsAWindowOffItsFolder) {
  CliProcess run(OnTheFolder({"collect"}), environment, "");
  ASSERT_TRUE(FirstRequestArrived());

  const size_t requests = silent.RequestCount();
  WindowProcess window(folder, environment);
  ASSERT_TRUE(window.Started());
  // The refusal stays on screen until the user closes it; it is on standard error at once.
  ASSERT_TRUE(WaitUntil([&window] { return window.Errors().find("in use by another bexol") != std::string::npos; },
                        std::chrono::seconds(20)))
      << window.Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(silent.RequestCount(), requests) << "the refused window contacted a site";
  EXPECT_EQ(folder.Read("bexol.ini"), "[user]\r\nnu=4\r\n");
  window.Signal(SIGKILL);
  ASSERT_TRUE(window.Ended(std::chrono::seconds(5)));

  // A second console run on the folder is refused as well; the first ends as usual.
  EXPECT_EQ(testing::RunCli(OnTheFolder({"one-stop"}), environment).status, 1);
  run.Signal(SIGTERM);
  const CliResult first = run.Wait();
  EXPECT_NE(first.status, -1) << first.err;
}

TEST_F(FolderLock, TheSecondClaimInOneFolderIsRefusedAndTheFirstLetsGoWithItsHolder) {
  auto first = std::make_unique<ProfileLock>();
  ASSERT_TRUE(ClaimSettingsFolder(*first, folder.Path().string(), false));
  ProfileLock second;
  EXPECT_FALSE(ClaimSettingsFolder(second, folder.Path().string(), false));
  first.reset();
  EXPECT_TRUE(ClaimSettingsFolder(second, folder.Path().string(), false));
  ProfileLock missing;
  EXPECT_FALSE(ClaimSettingsFolder(missing, folder.File("no-such-folder"), false));
}

}  // namespace
}  // namespace bexol
