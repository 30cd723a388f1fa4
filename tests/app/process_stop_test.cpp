// The real program as a child process: a stop signal during start-up against sites that
// never answer ends it at once, with status 0 (SIGINT: 130). The time is printed; the
// bound only catches a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace bexol {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Waits up to `limit` for the child; its wait status, or nothing while it still runs.
std::optional<int> WaitFor(pid_t child, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(ProcessStop, AStopSignalDuringAHangingStartUpEndsTheProgram) {
  const struct {
    int signalNumber;
    const char* name;
    int status;
  } cases[] = {{SIGTERM, "SIGTERM", 0}, {SIGINT, "SIGINT", 130}, {SIGHUP, "SIGHUP", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer silent;
    ScriptedAnswer never;
    never.kind = ScriptedAnswer::Kind::NeverAnswer;
    silent.SetDefault(never);
    ASSERT_TRUE(silent.Started());
    testsupport::TempDir folder;
    const std::string program = folder.File("bexol");
    std::filesystem::copy_file(BEXOL_PROGRAM_PATH, program);
    std::string sites = "[site]\n";
    for (const char* site : {"trial", "price", "login", "captcha", "coupon", "counter", "notice"}) {
      sites += std::string(site) + "=127.0.0.1:" + std::to_string(silent.Port()) + "\n";
    }
    folder.Write("bexol-site.ini", sites);
    folder.Write("bexol.ini", "[user]\r\nnu=4\r\n");

    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + folder.Path().string(),
                                            "XDG_DATA_HOME=" + folder.File("data"),
                                            "XDG_RUNTIME_DIR=" + folder.Path().string()};
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    SpawnActions spawn;
    ASSERT_EQ(posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.Path().c_str()), 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &spawn.actions, nullptr, argv, envp.data()), 0);

    // Start-up is inside its first request once the silent peer has read it.
    const Clock::time_point started = Clock::now();
    while (silent.RequestCount() == 0 && Clock::now() - started < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(silent.RequestCount(), 1u) << "the program never reached its first request";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Clock::time_point signalled = Clock::now();
    ASSERT_EQ(::kill(child, c.signalNumber), 0);
    std::optional<int> status = WaitFor(child, std::chrono::seconds(5));
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    if (!status) {
      ::kill(child, SIGKILL);
      WaitFor(child, std::chrono::seconds(5));
    }
    std::printf("[ close ] %s during start-up on a silent site: the process ended %.3f s later\n", c.name, seconds);
    ASSERT_TRUE(status.has_value()) << "still running 5 s after the signal";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
    // Start-up had not restored the boxes: the user's settings stay as they were.
    EXPECT_EQ(folder.Read("bexol.ini"), "[user]\r\nnu=4\r\n");
    silent.Stop();
  }
}

}  // namespace
}  // namespace bexol
