/*
 * Runs the window's start-up and closing against real files in temporary folders, then checks what
 * the controls show and what the files hold. A test writes its files first, because MakeContext
 * reads the site settings and Start restores the boxes. Start also records the exit code that
 * closing reports, which the closing tests compare with the saved settings and filter words. The
 * process's current directory is shared state: the fixture moves it for each test and puts it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "app/gui_text.h"
#include "app/main_window.h"
#include "app/signal_bridge.h"
#include "app/startup.h"
#include "context/context.h"
#include "settings/protected_password.h"
#include "text/convert.h"

namespace bexol {
namespace {

// Settings in one temporary directory, the current directory in another.
class StartupTest : public ::testing::Test {
 protected:
  testsupport::TempDir settingsDir;
  testsupport::TempDir workDir;
  std::string oldCwd;
  // Empty until the destroy handler reports a code, so a window that has not closed can be told
  // from one that closed with 0.
  std::optional<int> exitCode;

  void SetUp() override {
    oldCwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(workDir.Path().c_str()), 0);
  }
  // Runs before the fixture's members are destroyed, so workDir is no longer the current directory
  // when it is deleted.
  void TearDown() override { ASSERT_EQ(::chdir(oldCwd.c_str()), 0); }

  // Both paths lie in the temporary folder, away from the machine's own files. The machine-id file
  // exists only in tests that write it.
  PasswordKeyFiles Keys() const { return {settingsDir.File("key/password.key"), settingsDir.File("machine-id")}; }

  std::unique_ptr<Context> MakeContext() {
    auto context = std::make_unique<Context>(settingsDir.Path(), Keys());
    context->LoadSiteSettings();
    return context;
  }

  void Start(Context& context, MainWindow& window) {
    // The destroy handler goes in first because a close can arrive while the creation handler is
    // still running, as CloseBeforeTheRestoreSavesNothing arranges.
    InstallDestroyHandler(context, window, [this](int code) { exitCode = code; });
    RunCreationHandler(context, window);
  }
};

TEST_F(StartupTest, FirstStartShowsTheDefaults) {
  auto context = MakeContext();
  MainWindow window;
  Start(*context, window);
  EXPECT_EQ(window.ControlText("编辑框7"), "");
  EXPECT_EQ(window.ControlText("编辑框6"), "");
  EXPECT_EQ(window.ControlText("编辑框2"), Gbk(kDefaultFilterWords));
  EXPECT_EQ(window.ControlText("编辑框1"), "10");
  EXPECT_EQ(window.ControlText("编辑框3"), "30");
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(window.IsItemChecked("选择列表框1", i)) << i;
  // No site file was written, so the log opens by naming the seven sites that have no address,
  // before the usual start-up lines.
  EXPECT_EQ(window.ControlText("编辑框4"),
            Gbk("未配置的站点（不会访问）：trial price login captcha coupon counter notice\r\n\r\n"
                "bexol采集 当前共 0 页 商品\r\n刷新-需验证码\r\n刷新-需验证码\r\n加载分类数据\r\nbexol采集 当前共 0 页 商品\r\n"));
  EXPECT_TRUE(context->PriceFetchEnabled());
  EXPECT_EQ(context->FollowShopFlag(), "0");
  ASSERT_EQ(context->CategoryIds().size(), 12u);
  EXPECT_EQ(context->CategoryIds()[1], "652,9987");
  EXPECT_EQ(context->Pool().State(), PoolState::Running);
  EXPECT_EQ(context->Pool().WorkerCount(), 5);
  EXPECT_TRUE(context->Lock().IsValid());
}

TEST_F(StartupTest, RestoresTheBoxesAndOnlyExactOneChecksACategory) {
  // The spaces around alice are trimmed and the empty nu falls back to 10. Of the category keys
  // only 3=1 counts: 01, true and yes leave their boxes unchecked. The key is the zero-based list
  // index, so 3 is the fourth item.
  settingsDir.Write("bexol.ini", "[user]\r\nuid= alice \r\npwd=plain pw\r\nnu=\r\npr=5\r\n[" + Gbk("分类") +
                                     "]\r\n3=1\r\n4=01\r\n5=true\r\n6=yes\r\n7=0\r\n");
  settingsDir.Write("bexol-site.ini", "[site]\ntrial=127.0.0.1:1\nprice=127.0.0.1:1\nlogin=127.0.0.1:1\n"
                                      "captcha=127.0.0.1:1\ncoupon=127.0.0.1:1\ncounter=127.0.0.1:1\nnotice=127.0.0.1:1\n");
  // A file holding a single space is a real choice of words: the box shows that space, not the
  // default list that a missing file gives.
  workDir.Write("bexolfil", " ");
  auto context = MakeContext();
  MainWindow window;
  Start(*context, window);
  EXPECT_EQ(window.ControlText("编辑框7"), "alice");
  EXPECT_EQ(window.ControlText("编辑框6"), "plain pw");
  EXPECT_EQ(window.ControlText("编辑框1"), "10");
  EXPECT_EQ(window.ControlText("编辑框3"), "5");
  EXPECT_EQ(window.ControlText("编辑框2"), " ");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(window.IsItemChecked("选择列表框1", i), i == 3) << i;
  EXPECT_EQ(window.findChild<QListWidget*>(Ui("选择列表框1"))->item(3)->text(), Ui("家居家装"));
  EXPECT_EQ(window.ControlText("编辑框4"),
            Gbk("\r\nbexol采集 当前共 0 页 商品\r\n刷新-需验证码\r\n刷新-需验证码\r\n加载分类数据\r\nbexol采集 当前共 0 页 商品\r\n"));
  EXPECT_EQ(context->CategoryQuery(), "&cids=1620,6728,9847,9855,6196");
}

TEST_F(StartupTest, ProtectedPasswordIsRestored) {
  settingsDir.Write("machine-id", "abc\n");
  auto context = MakeContext();
  // WritePassword creates the key file, so this restore depends on the key, unlike the plain pwd
  // in the test above.
  ASSERT_TRUE(context->Settings().WritePassword("s3cret&"));
  MainWindow window;
  Start(*context, window);
  EXPECT_EQ(window.ControlText("编辑框6"), "s3cret&");
}

// A key file that other users may read is not used: the box stays empty, one line says why.
TEST_F(StartupTest, KeyFileOpenToOthersLeavesThePasswordEmptyAndSaysWhy) {
  settingsDir.Write("machine-id", "abc\n");
  auto context = MakeContext();
  ASSERT_TRUE(context->Settings().WritePassword("s3cret&"));
  // The key file exists by now because WritePassword made it. Mode 0644 adds read permission for
  // group and others.
  ASSERT_EQ(::chmod(Keys().keyFile.c_str(), 0644), 0);
  MainWindow window;
  Start(*context, window);
  EXPECT_EQ(window.ControlText("编辑框6"), "");
  const std::string log = window.ControlText("编辑框4");
  const size_t line = log.find(Keys().keyFile);
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("0644"), std::string::npos);
  // The log names the file and its mode but must never contain the password itself.
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

TEST_F(StartupTest, ClosingSavesLimitsAndWordsOnly) {
  settingsDir.Write("bexol.ini", "[user]\r\nuid=alice\r\n");
  auto context = MakeContext();
  MainWindow window;
  Start(*context, window);
  window.SetControlText("编辑框7", "bob");
  window.SetControlText("编辑框6", "pw");
  window.SetControlText("编辑框1", "");
  window.SetControlText("编辑框3", "7");
  window.SetControlText("编辑框2", Gbk("海鲜 药"));
  window.SetItemChecked("选择列表框1", 2, true);
  window.close();
  EXPECT_EQ(exitCode, 0);
  // uid stays alice although the box says bob, and neither the password nor the checked category
  // is written. The emptied quantity is saved as an empty nu, and daily_limit and skip_known are
  // added although the test never set them.
  EXPECT_EQ(settingsDir.Read("bexol.ini"), "[user]\r\nuid=alice\r\nnu=\r\npr=7\r\ndaily_limit=300\r\nskip_known=1\r\n");
  EXPECT_EQ(workDir.Read("bexolfil"), Gbk("海鲜 药"));
  // The filter words belong to the current directory, not to the settings folder.
  EXPECT_FALSE(std::filesystem::exists(settingsDir.File("bexolfil")));

  // The next start (a new process: the stop request is never lowered) shows the default for
  // the emptied quantity box.
  auto nextContext = MakeContext();
  MainWindow next;
  Start(*nextContext, next);
  EXPECT_EQ(next.ControlText("编辑框1"), "10");
  EXPECT_EQ(next.ControlText("编辑框3"), "7");
}

// A close that reaches the window while start-up still pumps events stops start-up; before
// the settings are in the boxes it saves nothing, so empty boxes never replace the user's.
TEST_F(StartupTest, CloseBeforeTheRestoreSavesNothing) {
  settingsDir.Write("bexol.ini", "[user]\r\nnu=3\r\npr=5\r\n");
  workDir.Write("bexolfil", "a b");
  auto context = MakeContext();
  MainWindow window;
  // The close is queued before Start, so it is delivered the first time start-up pumps events,
  // ahead of the restore.
  QMetaObject::invokeMethod(&window, [&window] { window.close(); }, Qt::QueuedConnection);
  Start(*context, window);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(context->StopRequested());
  EXPECT_NE(window.ControlText("编辑框1"), "3") << "start-up stopped before the restore";
  EXPECT_EQ(settingsDir.Read("bexol.ini"), "[user]\r\nnu=3\r\npr=5\r\n");
  EXPECT_EQ(workDir.Read("bexolfil"), "a b");
}

TEST_F(StartupTest, StopSignalsCloseTheWindowAndSave) {
  const struct {
    int signalNumber;
    int status;
  } cases[] = {{SIGTERM, 0}, {SIGHUP, 0}, {SIGINT, 130}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signalNumber);
    // The fixture's exitCode outlives each round. Left set, it would satisfy the wait below before
    // this round's window had closed.
    exitCode.reset();
    auto context = MakeContext();
    MainWindow window;
    Start(*context, window);
    window.show();
    // The bridge is declared after the context and window, so it is destroyed before the stop flag
    // it points to.
    SignalBridge bridge(&context->StopFlagForSignals());
    ASSERT_TRUE(bridge.IsActive());
    QObject::connect(&bridge, &SignalBridge::Received, &window,
                     [&](int signalNumber) { CloseOnSignal(*context, window, signalNumber); });
    window.SetControlText("编辑框3", "12");
    ASSERT_EQ(::raise(c.signalNumber), 0);
    // Checked before any event is pumped: the signal handler only raises the flag, and the window
    // closes later, when Received is delivered by the event loop.
    EXPECT_TRUE(context->StopRequested()) << "raised by the handler itself";
    QTRY_VERIFY_WITH_TIMEOUT(exitCode.has_value(), 5000);
    EXPECT_EQ(*exitCode, c.status);
    EXPECT_FALSE(window.isVisible());
    // Quantity 10 is the default shown in the box, now written out because closing saves what the
    // boxes hold.
    EXPECT_EQ(settingsDir.Read("bexol.ini"), "[user]\r\nnu=10\r\npr=12\r\ndaily_limit=300\r\nskip_known=1\r\n");
    EXPECT_EQ(workDir.Read("bexolfil"), Gbk(kDefaultFilterWords));
  }
}

}  // namespace
}  // namespace bexol
