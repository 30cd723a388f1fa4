// A close at any moment ends what runs: every wait, every request in flight, start-up.
// The real clock is used here (no pause function): the close must cut the 7 s and the
// 50-minute pauses short. Times are printed; the bounds only catch a hang.
#include <QAbstractButton>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "app/gui_text.h"
#include "desk/control_names.h"
#include "app/startup.h"
#include "support/loopback_server.h"
#include "text/convert.h"
#include "trial/drivers.h"
#include "trial/trial_fixture.h"
#include "trial/trial_requests.h"

namespace bexol::testing {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

constexpr int kCloseAfterMs = 300;
constexpr double kHangSeconds = 5.0;  // far above the 2 s promise: only a hang fails

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class StopTest : public TrialTest {
 protected:
  LoopbackServer silent;
  std::optional<Clock::time_point> closedAt;

  void SetUp() override {
    TrialTest::SetUp();
    ScriptedAnswer never;
    never.kind = ScriptedAnswer::Kind::NeverAnswer;
    silent.SetDefault(never);
    ASSERT_TRUE(silent.Started());
  }
  void TearDown() override {
    TrialTest::TearDown();
    silent.Stop();
  }

  std::string SilentHost() const { return "127.0.0.1:" + std::to_string(silent.Port()); }
  void WriteSilentSiteFile() {
    std::string text = "[site]\n";
    for (const char* site : {"trial", "price", "login", "captcha", "coupon", "counter", "notice"}) {
      text += std::string(site) + "=" + SilentHost() + "\n";
    }
    settingsDir.Write("bexol-site.ini", text);
  }
  // Opens the window with no site configured (start-up sends nothing), then points every
  // site at the silent peer.
  void OpenWindowThenSilence() {
    OpenWindow();
    WriteSilentSiteFile();
    context->LoadSiteSettings();
  }
  void CloseSoon(int afterMs = kCloseAfterMs) {
    QTimer::singleShot(afterMs, window.get(), [this] {
      closedAt = Clock::now();
      window->close();
    });
  }
  double SecondsSinceClose() const { return closedAt ? SecondsSince(*closedAt) : -1; }

  // Stored settings (nu=3, pr=5), a context over them and the site file written so far, and
  // the window shown with the close handler installed; start-up has not run yet.
  void ShowWindowBeforeStartUp() {
    settingsDir.Write("bexol.ini", "[user]\r\nnu=3\r\npr=5\r\n");
    context = std::make_unique<Context>(settingsDir.Path(),
                                        PasswordKeyFiles{settingsDir.File("key/password.key"), settingsDir.File("machine-id")});
    context->LoadSiteSettings();
    window = std::make_unique<MainWindow>();
    InstallDestroyHandler(*context, *window, [this](int code) { exitCode = code; });
    window->show();
  }
  std::optional<int> exitCode;  // what the close handler reported
};

// Each case starts something that would wait long, closes the window 300 ms in and expects
// the step to return at once, without touching what the stop leaves alone.
TEST_F(StopTest, ACloseEndsEveryLongStep) {
  LoopbackServer answering;
  answering.SetDefault(ScriptedAnswer::Ok(R"({"success":true,"code":"APPLY_OK"})"));
  ASSERT_TRUE(answering.Started());
  enum class Sites { Silent, Answering, None };
  struct Case {
    const char* name;
    Sites sites;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"collection against a silent trial site", Sites::Silent,
       [this] {
         context->SetPageCount(20);
         Click(controls::kCollectButton);
         EXPECT_EQ(window->RowCount(), 0);
         EXPECT_FALSE(HasLine(LogLines(), "载入完成，0"));
       }},
      {"the 7 s pause between applications", Sites::Answering,
       [this, &answering] {
         AppendRows({Row("1"), Row("2"), Row("3")});
         Click(controls::kApplyButton);
         EXPECT_EQ(answering.RequestCount(), 1u) << "one application, then the pause";
       }},
      {"the 50-minute pause of the loop", Sites::None, [this] { Click(controls::kLoopButton); }},
      {"a login against a silent login site", Sites::Silent, [this] { Click(controls::kLoginButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    context.reset();
    closedAt.reset();
    OpenWindow();
    context->SetPauseFunction({});  // the real clock
    if (c.sites == Sites::Silent) WriteSilentSiteFile();
    if (c.sites == Sites::Answering) UseTrialPeer(answering);
    context->LoadSiteSettings();
    CloseSoon();
    const Clock::time_point start = Clock::now();
    c.run();
    std::printf("[ close ] %s: the step returned %.3f s after the close\n", c.name, SecondsSinceClose());
    EXPECT_TRUE(closedAt.has_value());
    EXPECT_TRUE(context->StopRequested());
    EXPECT_LT(SecondsSince(start), kHangSeconds);
    EXPECT_FALSE(window->isVisible());
    settingsDir.Write("bexol-site.ini", "");
  }
}

// The check runs on its own thread: the close ends its request in flight and the thread
// leaves its loop without marking a row.
TEST_F(StopTest, ACloseEndsTheCheckOnItsThread) {
  OpenWindowThenSilence();
  std::vector<TableRow> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back(Row(std::to_string(i)));
  AppendRows(rows);
  Click(controls::kCheckButton);
  CloseSoon();
  const Clock::time_point start = Clock::now();
  while (!HasLine(LogLines(), "检查商品完成。。。") && SecondsSince(start) < kHangSeconds) window->WaitPumping(10);
  std::printf("[ close ] the check: its thread ended %.3f s after the close\n", SecondsSinceClose());
  EXPECT_TRUE(HasLine(LogLines(), "检查商品完成。。。"));
  EXPECT_LE(silent.RequestCount(), 1u);
  const std::vector<std::string> ids = Column(1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "已申请"), 0);
}

// Start-up against sites that accept connections and never answer: the close is not held,
// it ends the request in flight and the remaining steps; nothing is saved before the restore.
TEST_F(StopTest, ACloseDuringStartUpOnASilentSiteEndsIt) {
  WriteSilentSiteFile();
  ShowWindowBeforeStartUp();
  CloseSoon();
  const Clock::time_point start = Clock::now();
  RunCreationHandler(*context, *window);
  std::printf("[ close ] start-up on a silent site: returned %.3f s after the close\n", SecondsSinceClose());
  EXPECT_LT(SecondsSince(start), kHangSeconds);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(silent.RequestCount(), 1u) << "only the notice request went out";
  EXPECT_EQ(settingsDir.Read("bexol.ini"), "[user]\r\nnu=3\r\npr=5\r\n");
}

// The hang of old: a click on 读 while start-up still runs reached a pool that was not
// running yet and the submit loop waited for ever. Input now waits until start-up is over.
TEST_F(StopTest, AClickDuringASlowStartUpIsNotDispatchedAndACloseStillSaves) {
  demoshop::ShopOptions options;
  options.latencyMs = 700;
  StartShop(options);
  ShowWindowBeforeStartUp();
  auto* collect = window->findChild<QAbstractButton*>(Ui(controls::kCollectButton));
  ASSERT_TRUE(collect);
  QTimer::singleShot(400, window.get(), [collect] { QTest::mouseClick(collect, Qt::LeftButton); });
  // After the restore (two requests of 700 ms), inside the login page's requests.
  bool restored = false;
  QTimer::singleShot(2000, window.get(), [&] {
    restored = window->ControlText(controls::kQuantityLimitBox) == "3";
    window->SetControlText(controls::kPriceLimitBox, "9");
    closedAt = Clock::now();
    window->close();
  });
  bool clicked = false;
  window->OnClicked(controls::kCollectButton, [&clicked] { clicked = true; });
  const Clock::time_point start = Clock::now();
  RunCreationHandler(*context, *window);
  std::printf("[ close ] slow start-up after a click: returned %.3f s after the close\n", SecondsSinceClose());
  EXPECT_LT(SecondsSince(start), 2 + kHangSeconds);
  EXPECT_FALSE(clicked) << "input waits until start-up is over";
  EXPECT_FALSE(HasLine(LogLines(), "采集开始。。。"));
  EXPECT_TRUE(restored);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(settingsDir.Read("bexol.ini"), "[user]\r\nnu=3\r\npr=9\r\ndaily_limit=\r\nskip_known=1\r\n");
}

// A collection of no page leaves a bar with a range, not Qt's busy bar.
TEST_F(TrialTest, NoPageLeavesAProgressBarThatIsNotBusy) {
  OpenWindow();
  context->SetPageCount(0);
  Click(controls::kCollectButton);
  auto* bar = window->findChild<QProgressBar*>();
  ASSERT_TRUE(bar);
  EXPECT_GE(bar->maximum(), 1);
  EXPECT_EQ(bar->minimum(), 0);
}

// A pool that refuses pages ends the submitting with one line instead of waiting for ever.
TEST_F(TrialTest, ARefusedPageEndsTheSubmitting) {
  OpenWindow();
  context->Pool().Stop(0);
  context->SetPageCount(3);
  Click(controls::kCollectButton);
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "采集中止：线程池未就绪"), 1);
  EXPECT_TRUE(HasLine(lines, "载入完成，0"));
}

}  // namespace
}  // namespace bexol::testing
