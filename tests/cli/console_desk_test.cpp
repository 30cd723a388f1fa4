// The console Desk: log lines on its descriptor as UTF-8, the progress line on a terminal,
// waits that wake on the stop request, and the timer ticking during a wait as the window's does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

// A pseudo-terminal in raw mode as standard error, and the screen lines its output leaves.
struct TerminalRun {
  testsupport::TempDir folder;
  Context context{folder.Path().string(), SecretKeyFiles{folder.File("key"), folder.File("id")}};
  int master = -1;
  int slave = -1;
  std::unique_ptr<ConsoleDesk> desk;
  std::vector<std::string> screen{""};

  TerminalRun() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    desk = std::make_unique<ConsoleDesk>(context, slave);
  }
  ~TerminalRun() {
    desk.reset();
    ::close(slave);
    ::close(master);
  }
  // Plays what was written so far onto the screen: CR, LF and "erase to the end of the line".
  const std::vector<std::string>& Screen() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    size_t column = screen.back().size();
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::string& line = screen.back();
      if (bytes[i] == '\r') {
        column = 0;
      } else if (bytes[i] == '\n') {
        screen.emplace_back();
        column = 0;
      } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
        line.erase(column);
        i += 2;
      } else {
        line.replace(column, 1, 1, bytes[i]);  // a replace at the end appends
        ++column;
      }
    }
    return screen;
  }
};

TEST(ConsoleDesk, TheProgressLineShowsTheWindowsPositionAndStaysOnceFull) {
  TerminalRun run;
  run.desk->SetProgress(0);
  run.desk->SetProgressRange(0, 4);
  run.desk->AppendLog(Gbk("采集开始。。。\r\n"));
  run.desk->SetProgress(2);
  EXPECT_EQ(run.Screen(), (std::vector<std::string>{"采集开始。。。", "[###############               ] 2/4"}));
  run.desk->AppendLog(Gbk("采集完成。。。载入中。。。\r\n"));
  run.desk->SetProgress(5);  // beyond the range: full, as the window's bar
  EXPECT_EQ(run.desk->Progress(), 4);
  run.desk->AppendLog(Gbk("载入完成，3\r\n"));
  run.desk->AppendLog(Gbk("筛选\r\n"));
  EXPECT_EQ(run.Screen(), (std::vector<std::string>{"采集开始。。。", "采集完成。。。载入中。。。",
                                                    "[##############################] 4/4", "载入完成，3", "筛选",
                                                    ""}));

  // The next collection starts a bar of its own; one left unfinished (a stop) is replaced by
  // the next range, which keeps the position as the window's bar does.
  run.desk->SetProgress(0);
  run.desk->SetProgressRange(0, 10);
  run.desk->SetProgress(1);
  run.desk->SetProgressRange(0, 2);
  EXPECT_EQ(run.Screen().back(), "[###############               ] 1/2");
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
