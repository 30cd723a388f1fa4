#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "context/context.h"
#include "support/temp_dir.h"

namespace bexol {
namespace {

// The pool's workers are detached, so a task still running when its context goes away would
// read freed memory: the context stops it and waits for it first.
TEST(Context, GoesAwayOnlyAfterThePoolTasksThatUseIt) {
  testsupport::TempDir dir;
  std::atomic<bool> running{false};
  std::atomic<bool> finished{false};
  {
    Context context(dir.Path().string(), SecretKeyFiles{dir.File("key"), dir.File("machine-id")});
    ASSERT_TRUE(context.Pool().Start(2));
    ASSERT_TRUE(context.Pool().Submit([&](int32_t, int32_t) {
      running = true;
      // Stands for a request that ends on the stop, then the task's last look at the context.
      while (context.SleepUnlessStopped(10)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = context.StopRequested();
    }));
    while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace bexol
