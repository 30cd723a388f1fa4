/*
 * Drives a real MainWindow from a second thread while the GUI thread sits in WaitPumping, then
 * checks that the worker's rows, cell edit and read-backs came out right; a second test checks how
 * long WaitPumping lasts.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <thread>

#include "app/main_window.h"

namespace bexol {
namespace {

TEST(DeskThreads, WorkerCallsLandOnTheGuiThreadWhileItWaits) {
  MainWindow window;
  std::atomic<bool> foreignThreadTouchedTable{false};
  QObject::connect(window.Table()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
    if (QThread::currentThread() != window.thread()) foreignThreadTouchedTable = true;
  });

  std::atomic<bool> done{false};
  // Plain variables suffice here: the worker writes them, and the test reads them only after
  // join().
  int rowsSeen = 0;
  std::string cellSeen;
  std::thread worker([&] {
    for (int i = 0; i < 30; ++i) {
      TableRow row;
      row[0] = std::to_string(i + 1);
      window.AppendRow(row);
      window.AppendLog("row\r\n");
    }
    // Row 29 is the last of the thirty, counting from 0; its column 0 still holds "30".
    window.SetCellText(29, 1, "marked");
    cellSeen = window.CellText(29, 1);
    rowsSeen = window.RowCount();
    done = true;
  });
  while (!done) window.WaitPumping(10);
  worker.join();

  EXPECT_FALSE(foreignThreadTouchedTable);
  EXPECT_EQ(rowsSeen, 30);
  EXPECT_EQ(cellSeen, "marked");
  EXPECT_EQ(window.CellText(29, 0), "30");
}

TEST(DeskThreads, WaitPumpingLastsAtLeastItsTime) {
  MainWindow window;
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(window.WaitPumping(30));
  // elapsed() gives whole milliseconds, so a reading of 29 still passes.
  EXPECT_GE(clock.elapsed(), 29);
  EXPECT_TRUE(window.WaitPumping(0));
}

}  // namespace
}  // namespace bexol
