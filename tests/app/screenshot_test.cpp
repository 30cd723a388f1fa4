// Not run by default: saves a picture of each tab of the started window, close-ups of the
// login area and of the bottom row, the two context menus and the whole screen, for a look
// by eye. Run with --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*' and
// BEXOL_SCREENSHOT_DIR set (under Xvfb for the real platform, with QT_SCALE_FACTOR=2 too).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <memory>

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
  QTest::qWait(100);
  // Close-ups at full resolution: the login area (按钮5's lines, 按钮3's picture) and the
  // bottom of the table with the progress bar and the bottom row.
  EXPECT_TRUE(window.grab(QRect(864, 326, 448, 138)).save(dir + QStringLiteral("/login-area.png")));
  EXPECT_TRUE(window.grab(QRect(0, 440, 864, kClientHeight - 440)).save(dir + QStringLiteral("/bottom.png")));

  // The context menus: the table's own and an edit box's standard one (Qt's texts).
  window.RowMenu()->popup(window.Table()->mapToGlobal(QPoint(200, 60)));
  QTest::qWait(200);
  EXPECT_TRUE(window.RowMenu()->grab().save(dir + QStringLiteral("/row-menu.png")));
  window.RowMenu()->close();
  auto* account = window.findChild<QLineEdit*>(Ui("编辑框7"));
  std::unique_ptr<QMenu> standard(account->createStandardContextMenu());
  standard->popup(account->mapToGlobal(QPoint(10, 10)));
  QTest::qWait(200);
  EXPECT_TRUE(standard->grab().save(dir + QStringLiteral("/edit-menu.png")));
  // The whole screen as the user sees it, the menu open over the window.
  EXPECT_TRUE(window.screen()->grabWindow(0).save(dir + QStringLiteral("/screen.png")));
  standard->close();
  ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
}

}  // namespace
}  // namespace bexol
