#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"

namespace bexol {
namespace {

// Counts the paint events one widget receives.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

std::vector<TableRow> Rows(int first, int count) {
  std::vector<TableRow> rows;
  for (int i = 0; i < count; ++i) rows.push_back(TableRow{std::to_string(first + i), "id", "", "", "", "name"});
  return rows;
}

// Lets every posted update and paint run.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QTest::qWait(kRowFlushMilliseconds + 10);
    QApplication::processEvents();
  }
}

TEST(TableRepaint, PagesFromWorkersReachTheTableInFewStepsAndAllArrive) {
  MainWindow window;
  int insertions = 0;
  QObject::connect(window.Table()->model(), &QAbstractItemModel::rowsInserted, &window, [&] { ++insertions; });
  QElapsedTimer clock;
  clock.start();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int page = 0; page < 200; ++page) window.AppendRows(Rows(page * 5 + 1, 5));
    done = true;
  });
  while (!done) window.WaitPumping(5);
  worker.join();
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ(window.RowCount(), 1000);
  EXPECT_EQ(window.CellText(999, 0), "1000");
  // One step per flush period at most, however fast the pages come (plus the read above); a
  // coarse timer may fire a few per cent early.
  EXPECT_LE(insertions, elapsed / (kRowFlushMilliseconds - 5) + 2);
}

TEST(TableRepaint, RowsAppendedOutOfSightRepaintOnlyTheScrollBar) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTreeWidget* table = window.Table();
  window.AppendRows(Rows(1, 100));
  Settle();
  PaintCount viewport(table->viewport());
  PaintCount scrollBar(table->verticalScrollBar());
  const int maximum = table->verticalScrollBar()->maximum();
  ASSERT_GT(maximum, 0);

  window.AppendRows(Rows(101, 40));
  Settle();
  EXPECT_EQ(window.RowCount(), 140);
  EXPECT_EQ(viewport.count, 0);
  EXPECT_GT(scrollBar.count, 0);
  EXPECT_GT(table->verticalScrollBar()->maximum(), maximum);

  // The new rows paint once they are scrolled into sight.
  table->scrollToBottom();
  Settle();
  EXPECT_GT(viewport.count, 0);
  EXPECT_EQ(table->itemAt(4, table->viewport()->height() - 4)->text(0), "140");

  // Rows that land in a viewport with room left are painted.
  window.ClearTable();
  Settle();
  viewport.count = 0;
  window.AppendRows(Rows(1, 3));
  Settle();
  EXPECT_GT(viewport.count, 0);
}

}  // namespace
}  // namespace bexol
