// The 申请记录 window follows a history being written (no click), keeps the rows the user
// selected, and serves its rows by name search, export and copy; the tray menu runs the
// window's own buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/applications_model.h"
#include "app/gui_text.h"
#include "app/handlers.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/tray_report.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "history/history_store.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace bexol {
namespace {

// A fixed send time, 07:00 UTC. Tests add one or two thousand milliseconds to get newer rows,
// which the model lists first, and records that close together still fall on the same day for the
// day table.
constexpr int64_t kSentMs = 1797404400000;

class LiveHistory : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the writer closes its connection first, then the
  // window goes before the context bound to it, and the folder holding the history file goes last.
  testsupport::TempDir folder;
  std::unique_ptr<Context> context;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<history::HistoryStore> writer;  // a pass's connection, as a bexol-cli loop has its own

  // The site file must exist before LoadSiteSettings reads it, and the handlers are bound before a
  // test opens the history window. A fatal failure here makes gtest skip the test body, so tests
  // can use the writer without checking it.
  void SetUp() override {
    folder.Write("bexol-site.ini", "[site]\ntrial=try.test:8080\n");
    context = std::make_unique<Context>(folder.Path().string(), SecretKeyFiles{folder.File("key"), folder.File("machine-id")});
    context->LoadSiteSettings();
    window = std::make_unique<MainWindow>();
    BindHistoryHandlers(*context, *window);
    history::OpenOutcome made = history::HistoryStore::Open(history::HistoryPath(folder.Path().string()), history::OpenMode::Write);
    ASSERT_TRUE(made.store) << made.error;
    writer = std::move(made.store);
  }

  // Names come in as UTF-8 literals and are stored as GBK. The fixed price of 5990 cents and the 2
  // units come back in the export test as 59.90 and 2. A failed assertion leaves only this helper,
  // not the calling test.
  void Record(const std::string& id, const char* name, int64_t at, HistoryVerdict verdict = HistoryVerdict::Success) {
    ApplicationRecord a;
    a.activityId = id;
    a.name = Gbk(name);
    a.priceCents = 5990;
    a.units = 2;
    a.sentAtMs = at;
    a.httpStatus = 200;
    a.verdict = verdict;
    a.message = Gbk("申请成功！");
    ASSERT_TRUE(writer->RecordApplication(0, a));
  }

  HistoryWindow* OpenQuiet() {
    HistoryWindow* w = ShowHistoryWindow(*context, *window);
    w->SetChangeCheckInterval(3600000);  // the test calls the check itself
    // QTRY_VERIFY contains a plain return on failure, which does not compile in a function
    // returning a pointer. The lambda gives it a void body to leave, so after a timeout the window
    // is still returned.
    [&] { QTRY_VERIFY(!w->Model()->Loading()); }();
    return w;
  }
};

TEST_F(LiveHistory, AnApplicationRecordedWhileTheWindowIsOpenAppearsWithoutAClick) {
  Record("101", "保温杯", kSentMs);
  HistoryWindow* w = OpenQuiet();
  ApplicationsModel* model = w->Model();
  ASSERT_EQ(model->rowCount(), 1);

  Record("102", "小米手环", kSentMs + 1000);
  w->CheckForChange();
  // CheckForChange does not hand back the new rows itself, so the test keeps the event loop
  // running until they arrive or 900 ms pass.
  QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 900);
  EXPECT_EQ(model->Application(0).activityId, "102");
  // The day table may have no item in this cell yet. The null check turns that into an empty
  // string, so the wait goes on instead of dereferencing null.
  QTRY_COMPARE_WITH_TIMEOUT(w->DayTable()->item(0, kDaySentColumn) ? w->DayTable()->item(0, kDaySentColumn)->text() : QString(), "2", 900);

  // Nothing written: a look changes nothing, so the rows are not read again.
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  w->CheckForChange();
  // Gives a reload that was wrongly started time to finish. Without the wait the count would be
  // zero simply because nothing had run yet.
  QTest::qWait(50);
  EXPECT_EQ(resets.count(), 0);

  // The selected row stays selected when newer rows push it down.
  w->View()->selectRow(1);
  // With two rows, newest first, 101 sits at row 1. Once 103 is added it moves to row 2, so the
  // check below goes by activity id and not by row number.
  ASSERT_EQ(model->Application(1).activityId, "101");
  Record("103", "充电宝", kSentMs + 2000);
  w->CheckForChange();
  QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3, 900);
  const QModelIndexList selected = w->View()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(model->Application(selected.first().row()).activityId, "101");
}

TEST_F(LiveHistory, TheWindowsOwnTimerFollowsAHistoryMadeAfterItOpened) {
  // No file yet: the window says so, then the file's first rows come in by themselves.
  writer.reset();
  // SetUp has already made the file, so it is removed here. The writer is released first, because
  // a connection kept open would go on writing to the unlinked file while the window looks at the
  // path.
  std::filesystem::remove(history::HistoryPath(folder.Path().string()));
  HistoryWindow* w = ShowHistoryWindow(*context, *window);
  // This test makes no call to CheckForChange, so only the timer can bring rows in. At 20 ms it
  // has room for dozens of looks within the 900 ms limit below.
  w->SetChangeCheckInterval(20);
  // Waiting for this text before creating the file makes sure the window has really met the
  // missing history first.
  QTRY_COMPARE(w->findChild<QLabel*>(Ui(kHistoryStatus))->text(), Ui("还没有申请记录"));
  history::OpenOutcome made = history::HistoryStore::Open(history::HistoryPath(folder.Path().string()), history::OpenMode::Write);
  ASSERT_TRUE(made.store) << made.error;
  writer = std::move(made.store);
  Record("201", "保温杯", kSentMs);
  QTRY_COMPARE_WITH_TIMEOUT(w->Model()->rowCount(), 1, 900);
}

TEST_F(LiveHistory, SearchExportAndCopyServeTheRowsShown) {
  Record("301", "保温杯 大号", kSentMs);
  // This name carries a comma and double quotes to exercise CSV quoting, and its verdict is the
  // only refusal, so the verdict filter later leaves exactly this row.
  Record("302", "小米手环, \"7\"", kSentMs + 1000, HistoryVerdict::Refused);
  Record("303", "保温杯 小号", kSentMs + 2000);
  HistoryWindow* w = OpenQuiet();
  ApplicationsModel* model = w->Model();
  ASSERT_EQ(model->rowCount(), 3);

  w->SearchBox()->setText(Ui("保温"));
  QTest::keyClick(w->SearchBox(), Qt::Key_Return);
  // Both conditions are needed: the model still holds the earlier three rows until the search
  // result replaces them, so an idle model alone proves nothing.
  QTRY_VERIFY(!model->Loading() && model->rowCount() == 2);
  EXPECT_EQ(model->Application(0).activityId, "303");
  EXPECT_EQ(model->Application(1).activityId, "301");
  // LIKE's own characters are searched as themselves.
  w->SearchBox()->setText(QStringLiteral("%"));
  QTest::keyClick(w->SearchBox(), Qt::Key_Return);
  // As a LIKE wildcard, % would match all three names. Zero rows shows that it was taken
  // literally, since no name contains it.
  QTRY_VERIFY(!model->Loading() && model->rowCount() == 0);
  w->SearchBox()->clear();
  QTest::keyClick(w->SearchBox(), Qt::Key_Return);
  QTRY_VERIFY(!model->Loading() && model->rowCount() == 3);

  // Export: a title line, then the rows the filter selects, in the table's CSV form.
  w->VerdictBox()->setCurrentIndex(w->VerdictBox()->findText(VerdictText(HistoryVerdict::Refused)));
  QTRY_VERIFY(!model->Loading() && model->rowCount() == 1);
  QSignalSpy exported(w, &HistoryWindow::Exported);
  const std::string path = folder.File("out.csv");
  w->ExportTo(QString::fromStdString(path));
  // wait() counts only a signal emitted after it is called, so the export must finish on a later
  // turn of the event loop and not inside ExportTo.
  ASSERT_TRUE(exported.wait(5000));
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const QStringList lines = QString::fromUtf8(text.str()).split(QStringLiteral("\r\n"));
  // Splitting on CRLF gives the title, the one refused row and an empty piece after the final line
  // end. The file is opened in binary so the line ends reach the split unchanged.
  ASSERT_EQ(lines.size(), 3) << text.str();
  EXPECT_EQ(lines[0], Ui("时间,id,名称,价格,数量,结束时间,结果,信息,"));
  // The name holds a comma and quotes, so it is wrapped in quotes and its own are doubled. The two
  // commas after the units enclose an empty end time.
  EXPECT_TRUE(lines[1].contains(Ui(",302,\"小米手环, \"\"7\"\"\",59.90,2,,拒绝,申请成功！,"))) << lines[1].toStdString();
  EXPECT_EQ(lines[2], QString());
  EXPECT_TRUE(w->Notice()->text().startsWith(Ui("已导出 1 条"))) << w->Notice()->text().toStdString();

  // Ctrl+C and the row menu copy whole rows, a tab between cells.
  w->VerdictBox()->setCurrentIndex(0);
  QTRY_VERIFY(!model->Loading() && model->rowCount() == 3);
  // Rows 0 and 1 are 303 and 302, the two newest. The Rows flag widens the selection to whole
  // rows.
  w->View()->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(1, kApplicationsColumnCount - 1)),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QStringList rows = w->SelectedRowsText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].split(QLatin1Char('\t')).size(), kApplicationsColumnCount);
  EXPECT_EQ(rows[0].split(QLatin1Char('\t')).at(kIdColumn), "303");
  // Copied text keeps the name as it is, without the quoting the CSV export adds.
  EXPECT_EQ(rows[1].split(QLatin1Char('\t')).at(kNameColumn), Ui("小米手环, \"7\""));
  ASSERT_NE(w->RowMenu()->findChild<QAction*>(Ui(kHistoryCopyItem)), nullptr);
  ASSERT_NE(w->RowMenu()->findChild<QAction*>(Ui(kHistoryBrowseItem)), nullptr);
}

TEST_F(LiveHistory, TheTrayMenuRunsTheWindowsOwnButtonsAndCloses) {
  QMenu* menu = window->TrayMenu();
  int oneStop = 0;
  int loop = 0;
  // Counters take the place of the buttons' work, so the test can tell whether a menu entry
  // reaches its button without starting a run.
  ASSERT_TRUE(window->OnClicked(controls::kOneStopButton, [&] { ++oneStop; }));
  ASSERT_TRUE(window->OnClicked(controls::kLoopButton, [&] { ++loop; }));
  bool closed = false;
  window->SetDestroyHandler([&] { closed = true; });
  window->show();

  const QStringList expected = {Ui("申请记录"), Ui("一条龙服务"), Ui("循环闪电试用"), Ui("停止循环"), Ui("退出")};
  QStringList names;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) names << action->text();
  }
  EXPECT_EQ(names, expected);
  // Looks an entry up by its object name among the menu's children, not by the text it shows.
  auto entry = [&](const char* name) { return menu->findChild<QAction*>(Ui(name)); };

  // Only what the window would let a person click: a disabled button, or start-up, runs nothing.
  window->SetEnabled(controls::kOneStopButton, false);
  // The menu is never popped up here, so the signal that refreshes its entries is emitted by hand
  // before their state is read.
  emit menu->aboutToShow();
  EXPECT_FALSE(entry(kTrayOneStopItem)->isEnabled());
  entry(kTrayOneStopItem)->trigger();
  window->SetEnabled(controls::kOneStopButton, true);
  window->BlockInput(true);
  // No aboutToShow follows BlockInput, so the block has to hold at the moment of triggering and
  // not only through a greyed entry.
  entry(kTrayLoopItem)->trigger();
  QTest::qWait(10);
  EXPECT_EQ(oneStop, 0);
  EXPECT_EQ(loop, 0);
  window->BlockInput(false);
  emit menu->aboutToShow();
  EXPECT_TRUE(entry(kTrayOneStopItem)->isEnabled());
  entry(kTrayOneStopItem)->trigger();
  entry(kTrayLoopItem)->trigger();
  // The clicks may be delivered later through the event loop, hence the waits here and the short
  // pause before the zero checks above.
  QTRY_COMPARE(oneStop, 1);
  QTRY_COMPARE(loop, 1);

  // 停止循环 only while a loop runs, and it stops the work, not the program.
  EXPECT_FALSE(entry(kTrayStopLoopItem)->isEnabled());
  context->SetLoopRunning(true);
  emit menu->aboutToShow();
  ASSERT_TRUE(entry(kTrayStopLoopItem)->isEnabled());
  entry(kTrayStopLoopItem)->trigger();
  EXPECT_TRUE(context->StopRequested());
  EXPECT_FALSE(context->ProgramStopping());
  EXPECT_FALSE(closed);
  context->SetLoopRunning(false);

  entry(kTrayQuitItem)->trigger();
  QTRY_VERIFY(closed);
}

}  // namespace
}  // namespace bexol
