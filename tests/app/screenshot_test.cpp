// Not run by default: saves a picture of each tab of the started window for a look by
// eye. Run with --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*' and
// BEXOL_SCREENSHOT_DIR set (under Xvfb for the real platform).
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTest>

#include <unistd.h>

#include "support/temp_dir.h"
#include "app/gui_text.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "context/context.h"

namespace bexol {
namespace {

TEST(Screenshot, DISABLED_EachTab) {
  const QString dir = qEnvironmentVariable("BEXOL_SCREENSHOT_DIR");
  ASSERT_FALSE(dir.isEmpty());
  testsupport::TempDir settingsDir;
  const std::string oldCwd = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(settingsDir.Path().c_str()), 0);
  Context context(settingsDir.Path(), {settingsDir.File("key")});
  context.LoadSiteSettings();
  MainWindow window;
  InstallDestroyHandler(context, window, [](int) {});
  RunCreationHandler(context, window);
  TableRow row{"1", "123456", "", "2026-12-20", "", "sample product", "5", "", "99.00", "123456"};
  window.AppendRow(row);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* tabs = window.findChild<QTabWidget*>(Ui("选择夹1"));
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QTest::qWait(100);
    EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/tab%1.png").arg(i)));
  }
  tabs->setCurrentIndex(0);
  window.resize(kClientWidth, 545);  // enlarged: the bottom row comes into view
  QTest::qWait(100);
  EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/enlarged.png")));
  ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
}

}  // namespace
}  // namespace bexol
