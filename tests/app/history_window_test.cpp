// The 申请记录 window over a real history file: a million rows open a page at a time without
// the GUI thread reading them, sort and filter go to the query, a double-click opens the
// trial's page, Ctrl+H and the tray menu open one window, a pass's end reads it again.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include "app/applications_model.h"
#include "app/gui_text.h"
#include "app/handlers.h"
#include "app/history_handlers.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/tray_report.h"
#include "app/wins_table.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "history/history_store.h"
#include "history_fill.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/url_catcher.h"
#include "text/convert.h"
#include "trial/loop_schedule.h"

namespace bexol {
namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kMillion = 1000000;
constexpr int kLoadMs = 60000;  // a slow, busy machine; never a measure of speed
// 2026-12-16 15:00 at UTC+8, the newest application of the filled file.
constexpr int64_t kNewestMs = 1797404400000 - 8 * 3600 * 1000;

// A main window with the history bound, in a settings folder, its wall clock at `now`.
struct Program {
  std::unique_ptr<Context> context;
  std::unique_ptr<MainWindow> window;

  Program(const testsupport::TempDir& folder, std::time_t now) {
    context = std::make_unique<Context>(folder.Path().string(), SecretKeyFiles{folder.File("key"), folder.File("machine-id")});
    context->LoadSiteSettings();
    context->SetClocks([] { return int64_t{0}; }, [now] { return now; });
    window = std::make_unique<MainWindow>();
    BindHistoryHandlers(*context, *window);
  }
  HistoryWindow* Open() { return ShowHistoryWindow(*context, *window); }
};

// The shop's zone when the site file names none.
constexpr int kShopZoneSeconds = 8 * 3600;

QString Cell(const ApplicationsModel& model, int row, int column) { return model.index(row, column).data().toString(); }

// One file of a million applications for the whole suite: filling it takes seconds.
class MillionRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = std::make_unique<testsupport::TempDir>();
    folder->Write("bexol-site.ini", "[site]\ntrial=try.test:8080\n");
    const std::string error = bench::FillHistory(history::HistoryPath(folder->Path().string()), kMillion, kNewestMs);
    ASSERT_EQ(error, "");
  }
  static void TearDownTestSuite() { folder.reset(); }

  void SetUp() override {
    ASSERT_TRUE(folder);
    program = std::make_unique<Program>(*folder, static_cast<std::time_t>(kNewestMs / 1000));
  }
  HistoryWindow* OpenLoaded() {
    HistoryWindow* w = program->Open();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(w->Model()->rowCount(), kMillion, kLoadMs); }();
    return w;
  }
  static bench::FilledApplication Row(int64_t i) { return bench::FilledRow(i, kMillion, kNewestMs); }

  static std::unique_ptr<testsupport::TempDir> folder;
  std::unique_ptr<Program> program;
};
std::unique_ptr<testsupport::TempDir> MillionRows::folder;

TEST_F(MillionRows, OpensOnTheNewestPageAndReachesAnyRow) {
  HistoryWindow* w = program->Open();
  ApplicationsModel* model = w->Model();
  // Nothing was read on the GUI thread: the window is there, its page on its way.
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_TRUE(model->Loading());
  EXPECT_FALSE(model->canFetchMore({}));
  // Once counted the table spans every row: the scroll bar reaches the oldest.
  QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), kMillion, kLoadMs);
  EXPECT_EQ(model->Total(), kMillion);
  EXPECT_EQ(Cell(*model, 0, kIdColumn).toStdString(), Row(kMillion - 1).activityId);
  EXPECT_EQ(Cell(*model, kApplicationsPage - 1, kIdColumn).toStdString(), Row(kMillion - kApplicationsPage).activityId);
  EXPECT_EQ(Cell(*model, 0, kSentColumn), QDateTime::fromMSecsSinceEpoch(kNewestMs, QTimeZone(kShopZoneSeconds)).toString("yyyy-MM-dd HH:mm:ss"));
  EXPECT_EQ(w->findChild<QLabel*>(Ui(kHistoryStatus))->text(), Ui("共 1000000 条"));

  // Ctrl+End goes to the oldest; its page is read when the view asks for it.
  QTableView* view = w->View();
  view->setFocus();
  view->setCurrentIndex(model->index(0, 0));
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view->currentIndex().row(), kMillion - 1);
  QTRY_COMPARE_WITH_TIMEOUT(Cell(*model, kMillion - 1, kIdColumn).toStdString(), Row(0).activityId, kLoadMs);
  EXPECT_EQ(Cell(*model, kMillion - kApplicationsPage, kIdColumn).toStdString(), Row(kApplicationsPage - 1).activityId);
  // And any row between, each page read once and kept near what is shown.
  for (const int row : {500123, 250000, 999}) {
    QTRY_COMPARE_WITH_TIMEOUT(Cell(*model, row, kIdColumn).toStdString(), Row(kMillion - 1 - row).activityId, kLoadMs);
  }
  EXPECT_TRUE(model->HasRow(kMillion - 1));

  // The day table: the shop's last 14 days, newest first, each counted as the file has it.
  QTRY_COMPARE_WITH_TIMEOUT(w->DayTable()->rowCount(), kHistoryDays, kLoadMs);
  const std::time_t now = static_cast<std::time_t>(kNewestMs / 1000);
  const int zone = 8 * 3600;
  EXPECT_EQ(w->DayTable()->item(0, kDayDateColumn)->text().toStdString(), ShopDayText(now, zone));
  const int64_t yesterday = int64_t{ShopDayStart(now, zone)} * 1000 - kDayMs;
  int sent = 0, successes = 0, refused = 0, throttled = 0;
  for (int64_t i = kMillion - 1; i >= 0 && Row(i).sentAtMs >= yesterday; --i) {
    const bench::FilledApplication row = Row(i);
    if (row.sentAtMs >= yesterday + kDayMs) continue;
    ++sent;
    successes += row.verdict == HistoryVerdict::Success;
    refused += row.verdict == HistoryVerdict::Refused;
    throttled += row.verdict == HistoryVerdict::Throttled;
  }
  EXPECT_EQ(w->DayTable()->item(1, kDaySentColumn)->text(), QString::number(sent));
  EXPECT_EQ(w->DayTable()->item(1, kDaySuccessColumn)->text(), QString::number(successes));
  EXPECT_EQ(w->DayTable()->item(1, kDayRefusedColumn)->text(), QString::number(refused));
  EXPECT_EQ(w->DayTable()->item(1, kDayThrottledColumn)->text(), QString::number(throttled));
  EXPECT_FALSE(w->DayTable()->item(1, kDayCapColumn)->text().isEmpty());
  EXPECT_GT(w->DayTable()->item(1, kDayPassesColumn)->text().toInt(), 0);
}

TEST_F(MillionRows, SortAndFilterGoToTheQuery) {
  HistoryWindow* w = OpenLoaded();
  ApplicationsModel* model = w->Model();
  // The dearest row, found over the whole file: a query finds it, no page of the newest holds it.
  int64_t dearest = 0;
  for (int64_t i = 0; i < kMillion; ++i) {
    if (Row(i).priceCents.value_or(0) >= Row(dearest).priceCents.value_or(0)) dearest = i;  // ties: newest first
  }
  ASSERT_LT(dearest, kMillion - kApplicationsPage);
  w->View()->sortByColumn(kPriceColumn, Qt::DescendingOrder);
  EXPECT_TRUE(model->Loading());  // the sort came back before the query ran
  EXPECT_EQ(model->rowCount(), kMillion);  // the rows shown stay until the new ones come
  QTRY_VERIFY_WITH_TIMEOUT(!model->Loading(), kLoadMs);
  EXPECT_EQ(Cell(*model, 0, kIdColumn).toStdString(), Row(dearest).activityId);
  EXPECT_EQ(Cell(*model, 0, kPriceColumn), "1000.99");

  // Throttled only, still dearest first.
  const int throttledItem = w->VerdictBox()->findText(VerdictText(HistoryVerdict::Throttled));
  ASSERT_GT(throttledItem, 0);
  w->VerdictBox()->setCurrentIndex(throttledItem);
  QTRY_VERIFY_WITH_TIMEOUT(!model->Loading() && model->Total().has_value(), kLoadMs);
  int64_t throttled = 0;
  for (int64_t i = 0; i < kMillion; ++i) throttled += Row(i).verdict == HistoryVerdict::Throttled;
  EXPECT_EQ(*model->Total(), throttled);
  ASSERT_EQ(model->rowCount(), throttled);
  for (int r = 0; r < kApplicationsPage; ++r) {
    ASSERT_EQ(model->Application(r).verdict, HistoryVerdict::Throttled) << r;
    if (r > 0) {
      ASSERT_GE(model->Application(r - 1).priceCents.value_or(-1), model->Application(r).priceCents.value_or(-1)) << r;
    }
  }

  // Back to all, newest first.
  w->VerdictBox()->setCurrentIndex(0);
  w->View()->sortByColumn(kSentColumn, Qt::DescendingOrder);
  QTRY_VERIFY_WITH_TIMEOUT(!model->Loading() && model->rowCount() > 0 &&
                               Cell(*model, 0, kIdColumn).toStdString() == Row(kMillion - 1).activityId,
                           kLoadMs);
}

TEST_F(MillionRows, ADoubleClickOpensTheTrialPageAsTheRowMenuDoes) {
  testsupport::UrlCatcher catcher;
  HistoryWindow* w = OpenLoaded();
  QTableView* view = w->View();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  const QRect cell = view->visualRect(w->Model()->index(1, kNameColumn));
  // A double click as a person makes it: a click, then the second press within the interval.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(catcher.opened, QStringList{QString::fromStdString("http://try.test:8080/" + Row(kMillion - 2).activityId + ".html")});
}

// A small file, written through the store as a pass writes it.
class FewRows : public ::testing::Test {
 protected:
  testsupport::TempDir folder;
  std::time_t now = static_cast<std::time_t>(kNewestMs / 1000);
  Program program{folder, now};

  static ApplicationRecord Sent(const std::string& id, int64_t at, HistoryVerdict verdict, const char* message) {
    ApplicationRecord a;
    a.activityId = id;
    a.name = Gbk("<b>保温杯</b>\r\n加长");
    a.priceCents = 5990;
    a.units = 3;
    a.sentAtMs = at;
    a.httpStatus = 200;
    a.verdict = verdict;
    a.message = Gbk(message);
    return a;
  }
};

TEST_F(FewRows, CtrlHAndTheTrayMenuOpenOneWindowAndAClosedOneIsMadeAgain) {
  MainWindow& main = *program.window;
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  EXPECT_EQ(OpenHistoryWindow(main), nullptr);
  QTest::keyClick(&main, Qt::Key_H, Qt::ControlModifier);
  HistoryWindow* first = OpenHistoryWindow(main);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), Ui("申请记录"));

  auto* entry = main.TrayMenu()->findChild<QAction*>(Ui(kHistoryWindowName));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_EQ(OpenHistoryWindow(main), first);
  EXPECT_EQ(main.findChildren<HistoryWindow*>().size(), 1);

  QPointer<HistoryWindow> closed = first;
  first->close();
  EXPECT_EQ(OpenHistoryWindow(main), nullptr);
  QTRY_VERIFY(closed.isNull());
  entry->trigger();
  EXPECT_NE(OpenHistoryWindow(main), nullptr);
}

TEST_F(FewRows, APassEndReadsTheFileAgainAndTheTrayTipCountsToday) {
  HistoryWindow* w = program.Open();
  QTRY_VERIFY(!w->Model()->Loading());
  EXPECT_EQ(w->findChild<QLabel*>(Ui(kHistoryStatus))->text(), Ui("还没有申请记录"));

  history::OpenOutcome made = history::HistoryStore::Open(history::HistoryPath(folder.Path().string()), history::OpenMode::Write);
  ASSERT_TRUE(made.store) << made.error;
  history::HistoryStore* store = made.store.get();
  program.context->SetHistory(std::move(made.store), "window");
  const int64_t today = int64_t{ShopDayStart(now, 8 * 3600)} * 1000;
  ASSERT_TRUE(store->RecordApplication(0, Sent("11", today - 60000, HistoryVerdict::Success, "申请成功！")));  // yesterday
  ASSERT_TRUE(store->RecordApplication(0, Sent("12", today + 60000, HistoryVerdict::Success, "申请成功！")));
  ASSERT_TRUE(store->RecordApplication(0, Sent("13", today + 120000, HistoryVerdict::Refused, "仅限<i>会员</i>")));
  ASSERT_TRUE(store->RecordApplication(0, Sent("14", today + 180000, HistoryVerdict::Success, "申请成功！")));

  int64_t reading = 0;
  ASSERT_TRUE(store->ClaimWinReading(today + 200000, 0, &reading));
  WonTrial win;
  win.activityId = "12";
  ASSERT_TRUE(store->FinishWinReading(reading, true, {win}, today + 200000));

  PassReport report;
  report.applied = 2;
  report.newWins = store->UntoldWins();
  ASSERT_EQ(report.newWins.size(), 1u);
  WindowPassObserver(*program.context, *program.window)(report);
  EXPECT_TRUE(store->UntoldWins().empty()) << "the window's log showed it: told";
  QTRY_COMPARE(w->Model()->rowCount(), 4);
  ApplicationsModel& model = *w->Model();
  EXPECT_EQ(Cell(model, 0, kIdColumn), "14");
  // Shown as the text it is, on one line.
  EXPECT_EQ(Cell(model, 1, kMessageColumn), Ui("仅限<i>会员</i>"));
  EXPECT_EQ(Cell(model, 1, kNameColumn), Ui("<b>保温杯</b> 加长"));
  EXPECT_EQ(Cell(model, 1, kPriceColumn), "59.90");
  EXPECT_EQ(Cell(model, 1, kVerdictColumn), Ui("拒绝"));
  QTRY_COMPARE(w->DayTable()->rowCount(), kHistoryDays);  // every day, the newest first
  EXPECT_EQ(w->DayTable()->item(0, kDaySuccessColumn)->text(), "2");
  EXPECT_EQ(w->DayTable()->item(0, kDayRefusedColumn)->text(), "1");

  // Today's successes on the shop's day against the limit in its box.
  EXPECT_EQ(TodayCountText(*program.context, *program.window), Ui("今日成功 2（限额 300）"));
  program.window->SetControlText(controls::kDailyLimitBox, "0");
  EXPECT_EQ(TodayCountText(*program.context, *program.window), Ui("今日成功 2"));
  EXPECT_EQ(TrayToolTip(report, Ui("今日成功 2")).split('\n').at(2), Ui("今日成功 2"));
}

TEST_F(FewRows, TheWinsPageListsEveryWinAndATrayClickTurnsToIt) {
  // A machine away from the shop's zone: every time is the shop's, and the window says so once.
  const testsupport::FixedZone zone("UTC");
  folder.Write("bexol-site.ini", "[site]\ntrial=try.test:8080\n");
  program.context->LoadSiteSettings();
  history::OpenOutcome made = history::HistoryStore::Open(history::HistoryPath(folder.Path().string()), history::OpenMode::Write);
  ASSERT_TRUE(made.store) << made.error;
  int64_t reading = 0;
  ASSERT_TRUE(made.store->ClaimWinReading(kNewestMs, 0, &reading));
  WonTrial band;
  band.activityId = "384120";
  band.name = Gbk("小米手环 7\r\n黑色");
  band.priceCents = 19900;
  band.units = 2;
  band.firstSeenMs = kNewestMs - kDayMs;
  band.claimedAtMs = kNewestMs;
  WonTrial cup = band;
  cup.activityId = "384121";
  cup.name = Gbk("保温杯");
  cup.firstSeenMs = kNewestMs;
  cup.claimedAtMs.reset();
  cup.claimByMs = QDateTime::currentMSecsSinceEpoch() + 3 * kDayMs;
  ASSERT_TRUE(made.store->FinishWinReading(reading, true, {band, cup}, kNewestMs));
  ASSERT_EQ(made.store->UntoldWins().size(), 2u);
  ASSERT_TRUE(made.store->MarkWinsTold({"384120", "384121"}, kNewestMs));

  testsupport::UrlCatcher catcher;
  const TrayClick click{QStringLiteral("http://try.test:8080/384121.html"), true};
  // No window yet: the click opens the first won trial's page.
  OpenTrayClick(*program.window, click);
  EXPECT_EQ(catcher.opened, QStringList{click.url});

  HistoryWindow* w = program.Open();
  QSignalSpy shown(w, &HistoryWindow::WinsShown);
  ASSERT_TRUE(shown.wait(kLoadMs));
  WinsTable* table = w->Wins();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, kWinNameColumn)->text(), Ui("保温杯"));  // newest first
  EXPECT_EQ(table->item(1, kWinNameColumn)->text(), Ui("小米手环 7 黑色"));
  EXPECT_EQ(table->item(1, kWinPriceColumn)->text(), "199.00");
  EXPECT_EQ(table->item(1, kWinToldColumn)->text(), QDateTime::fromMSecsSinceEpoch(kNewestMs, QTimeZone(kShopZoneSeconds)).toString("yyyy-MM-dd HH:mm"));
  EXPECT_EQ(table->item(1, kWinClaimColumn)->text(), Ui("已领取"));
  EXPECT_EQ(table->item(0, kWinClaimColumn)->text(),
            QDateTime::fromMSecsSinceEpoch(*cup.claimByMs - 1, QTimeZone(kShopZoneSeconds)).toString("MM-dd HH:mm") + Ui(" 前领取"));
  EXPECT_EQ(WinClaimText(cup, *cup.claimByMs, kShopZoneSeconds), Ui("已过领取期限"));
  EXPECT_TRUE(w->ZoneNote()->isVisibleTo(w));
  EXPECT_EQ(w->ZoneNote()->text(), Ui("按商城时间 UTC+8"));
  EXPECT_EQ(w->Tabs()->tabText(kWinsTab), Ui("中选 2"));
  EXPECT_EQ(w->Tabs()->currentIndex(), kApplicationsTab);

  // With the window open, the click turns it to its wins and opens no page.
  OpenTrayClick(*program.window, click);
  EXPECT_EQ(w->Tabs()->currentIndex(), kWinsTab);
  EXPECT_EQ(catcher.opened.size(), 1);
  emit table->cellDoubleClicked(1, kWinNameColumn);
  EXPECT_EQ(catcher.opened.last(), QStringLiteral("http://try.test:8080/384120.html"));
}

}  // namespace
}  // namespace bexol

