// The program bexol-demo-shop: writes its site file, serves, and ends cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

TEST(DemoShopProgram, WritesTheSiteFileServesAndStopsOnSigterm) {
  TempFolder folder;
  const std::string siteFile = folder.Path() + "/bexol-site.ini";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // If exec fails, the child leaves through _exit, so it neither returns into the test run nor
  // flushes the output buffers copied from the parent. Its code 127 then fails the exit status
  // check below.
  if (child == 0) {
    ::execl(DEMO_SHOP_PROGRAM, DEMO_SHOP_PROGRAM, "--site-file", siteFile.c_str(), "--pages", "2", "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool written = false;
  // Polls for at most 300 * 50 ms, about 15 seconds, and stops as soon as the file exists.
  for (int i = 0; i < 300 && !written; ++i) {
    written = std::filesystem::exists(siteFile);
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (written) {
    std::ifstream file(siteFile);
    std::stringstream text;
    text << file.rdbuf();
    const std::string trial = TextBetween(text.str(), "trial=127.0.0.1:", "\n");
    ASSERT_FALSE(trial.empty()) << text.str();
    const Answer page = Get(std::stoi(trial), "/activity/getActivityList?page=1");
    EXPECT_EQ(page.status, 200);
    // The page count must reflect the --pages 2 given to the child.
    EXPECT_NE(page.body.find("<em>共<b>2</b>页"), std::string::npos);
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked only after the child has been signalled and reaped, so a missing site file does not
  // leave the process running.
  EXPECT_TRUE(written);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal instead of stopping";
  // The exit status has meaning only for a normal exit. An unhandled SIGTERM would already fail
  // the check above.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace bexol::demoshop::testing
