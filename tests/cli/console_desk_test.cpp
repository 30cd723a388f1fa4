// The console Desk: log lines on its descriptor as UTF-8, waits that wake on the stop
// request, and the timer ticking during a wait as the window's does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cli/console_desk.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace bexol::cli {
namespace {

struct DeskRun {
  testsupport::TempDir folder;
  Context context{folder.Path().string(), SecretKeyFiles{folder.File("key"), folder.File("id")}};
  int pipeFds[2] = {-1, -1};
  std::unique_ptr<ConsoleDesk> desk;

  DeskRun() {
    EXPECT_EQ(::pipe(pipeFds), 0);
    desk = std::make_unique<ConsoleDesk>(context, pipeFds[1]);
  }
  ~DeskRun() {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  }
  std::string Written() {
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
};

TEST(ConsoleDesk, LogLinesGoOutWholeAsUtf8) {
  DeskRun run;
  run.desk->AppendLog(Gbk("采集开始。。。\r\n两行"));
  run.desk->AppendLog(Gbk("之一\r\n"));
  EXPECT_EQ(run.Written(), "采集开始。。。\n两行之一\n");
}

TEST(ConsoleDesk, ATimerTicksDuringAWaitAndTheStopEndsAWaitWithoutEnd) {
  DeskRun run;
  std::atomic<int> ticks{0};
  run.desk->SetTimerTickHandler([&ticks] { ++ticks; });
  run.desk->SetTimerPeriod(20);
  run.desk->WaitPumping(300);
  EXPECT_GE(ticks.load(), 2);  // loose bounds: a loaded machine sleeps late, never early
  EXPECT_LE(ticks.load(), 15);
  run.desk->SetTimerPeriod(0);
  const int before = ticks.load();

  std::thread stopper([&run] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.context.RequestStop();
  });
  const auto start = std::chrono::steady_clock::now();
  run.desk->WaitPumping(std::nullopt);  // without an amount: until the stop
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ticks.load(), before);
  // A stop never makes rows look gone: the steps end on the stop request itself.
  run.desk->AppendRow(TableRow{});
  EXPECT_EQ(run.desk->RowKeys().size(), 1u);
}

}  // namespace
}  // namespace bexol::cli
