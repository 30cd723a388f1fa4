// The progress bar of every collection against a demo shop with latency, read as a person
// sees it: what the bar shows while the pages arrive, and that it ends full.
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>

#include "app/gui_text.h"
#include "desk/control_names.h"
#include "text/convert.h"
#include "trial/trial_fixture.h"

namespace bexol::testing {
namespace {

struct BarSample {
  int value = 0;
  int rows = 0;            // rows in the table, as shown
  bool handedOut = false;  // "采集完成。。。载入中。。。" is in the log
  bool loaded = false;     // "载入完成，N" is in the log
};

class ProgressBarTest : public TrialTest {
 protected:
  QProgressBar* Bar() { return window->findChild<QProgressBar*>(Ui(controls::kProgressBar)); }

  // Clicks `button` and reads the bar and the table every few milliseconds until the
  // collection has ended (the click returns then), as a person watching it would.
  std::vector<BarSample> CollectWatching(const char* button) {
    std::vector<BarSample> samples;
    QTimer sampler;
    sampler.setInterval(10);
    QObject::connect(&sampler, &QTimer::timeout, window.get(), [&] {
      const std::string log = window->ControlText(controls::kLogBox);
      const size_t started = log.rfind(Gbk("采集开始"));
      BarSample sample;
      sample.value = Bar()->value();
      sample.rows = Table()->topLevelItemCount();
      sample.handedOut = log.find(Gbk("采集完成。。。载入中。。。"), started) != std::string::npos;
      sample.loaded = log.find(Gbk("载入完成，"), started) != std::string::npos;
      samples.push_back(sample);
    });
    sampler.start();
    Click(button);
    sampler.stop();
    return samples;
  }

  // The bar once the window has shown what the collection left (the bar repaints with the table).
  int SettledValue() {
    QTest::qWait(3 * kRowFlushMilliseconds);
    return Bar()->value();
  }
};

TEST_F(ProgressBarTest, EveryCollectionMovesWithThePagesThatArrivedAndEndsFull) {
  demoshop::ShopOptions options;
  options.pages = 30;
  options.latencyMs = 40;
  StartShop(options);
  OpenWindow();
  LogIn();
  ASSERT_TRUE(Bar());

  struct Case {
    const char* button;
    int pages;
    int rowsPerPage;  // every page but the last holds this many rows; 0 when pages differ
  };
  const Case cases[] = {
      {controls::kCollectButton, 30, options.itemsPerPage},
      {controls::kCouponButton, 100, 0},
      {controls::kMyTrialsButton, 100, 0},
      {controls::kCollectButton, 30, options.itemsPerPage},  // a second collection starts empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const std::vector<BarSample> samples = CollectWatching(c.button);
    ASSERT_GT(samples.size(), 20u) << "the collection ended before the bar was read";
    EXPECT_EQ(Bar()->minimum(), 0);
    EXPECT_EQ(Bar()->maximum(), c.pages);
    EXPECT_EQ(SettledValue(), c.pages);

    std::set<int> during;
    std::set<int> whileLoading;
    int previous = 0;
    for (const BarSample& s : samples) {
      EXPECT_GE(s.value, previous) << "the bar went back";
      previous = s.value;
      if (s.loaded) continue;
      if (s.value > 0 && s.value < c.pages) during.insert(s.value);
      if (s.handedOut && s.value < c.pages) whileLoading.insert(s.value);
      // The bar counts pages whose rows are in, never pages only handed out.
      if (c.rowsPerPage > 0) {
        EXPECT_GE(s.rows, (s.value - 1) * c.rowsPerPage) << s.value;
      }
    }
    EXPECT_EQ(samples.front().value, 0);
    EXPECT_GE(during.size(), 3u) << "the bar should move while the pages arrive";
    EXPECT_GE(whileLoading.size(), 1u) << "the bar was full before the last rows were in";
  }
}

// A collection that has no page to fetch has nothing to wait for: its bar ends full too.
TEST_F(ProgressBarTest, NoPageEndsFull) {
  OpenWindow();
  context->SetPageCount(0);
  Click(controls::kCollectButton);
  EXPECT_EQ(SettledValue(), Bar()->maximum());
}

// Positions outside the range land at its nearer end, whether they come before or after a
// change of range, and however many come within one repaint.
TEST_F(ProgressBarTest, PositionsOutsideTheRangeAreClampedNotDropped) {
  OpenWindow();
  struct Step {
    int minimum, maximum;  // the range set first (maximum -1: none)
    std::vector<int> positions;
    int shown;
  };
  const Step steps[] = {
      {0, 60, {30}, 30},
      {0, -1, {61}, 60},         // page count + 1
      {0, -1, {-7}, 0},
      {0, -1, {5, 1000}, 60},    // the latest of one flush period counts
      {0, 60, {45}, 45},
      {0, 20, {}, 20},           // a range that shrinks under the value keeps its end
      {10, 20, {3}, 10},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shown);
    if (step.maximum >= 0) window->SetProgressRange(step.minimum, step.maximum);
    for (int position : step.positions) window->SetProgress(position);
    EXPECT_EQ(SettledValue(), step.shown);
  }
}

}  // namespace
}  // namespace bexol::testing
