// The 申请记录 window opened on a big history file: the time from asking for the window to
// its first paint with rows in the table (the model reads lazily, on its own thread), then
// Ctrl+End to the oldest row and a jump to the middle, a sort by name and by price, and a
// verdict filter, each until its rows are in.
//   bexol-bench-history-view [--rows N] [--folder DIR] [--runs R] [--platform offscreen|xcb]
//                            [--screenshot FILE] [--size WxH]
// --folder keeps the file (DIR/bexol-history.sqlite, filled when missing) for later runs.
// On a real X server: xvfb-run -a -s "-screen 0 1600x900x24" build/bexol-bench-history-view --platform xcb
#include "bench_help.h"
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/applications_model.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "context/context.h"
#include "history/history_store.h"
#include "history_fill.h"

namespace {

const char* TextOption(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

// Marks the end of the first paint of the view's rows: the paint runs, then the loop comes
// back and a zero timer posted during the paint fires.
class FirstRowsPaint : public QObject {
 public:
  FirstRowsPaint(bexol::HistoryWindow& window, QElapsedTimer& clock) : window_(window), clock_(clock) {
    window_.View()->viewport()->installEventFilter(this);
    QObject::connect(window_.Model(), &QAbstractItemModel::modelReset, this, [this] {
      if (pageMs < 0) pageMs = clock_.nsecsElapsed() / 1e6;
    });
  }
  double windowMs = -1;  // the first paint of the window, rows or not
  double pageMs = -1;    // the first page in the model
  double rowsMs = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (windowMs < 0) QTimer::singleShot(0, this, [this] { windowMs = clock_.nsecsElapsed() / 1e6; });
      if (rowsMs < 0 && window_.Model()->rowCount() > 0) QTimer::singleShot(0, this, [this] { rowsMs = clock_.nsecsElapsed() / 1e6; });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bexol::HistoryWindow& window_;
  QElapsedTimer& clock_;
};

// Runs the loop until `done` holds; the milliseconds it took.
template <typename Done>
double Until(Done done, int limitMs = 120000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return clock.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (bexol::bench::AnswersHelp(argc, argv, "usage: bexol-bench-history-view [--rows N] [--folder DIR] [--runs R] [--platform offscreen|xcb]\n                                [--screenshot FILE] [--size WxH]\n")) return 0;
  const long long rows = std::atoll(TextOption(argc, argv, "--rows", "1000000"));
  const int runs = std::max(1, std::atoi(TextOption(argc, argv, "--runs", "5")));
  const char* keep = TextOption(argc, argv, "--folder", nullptr);
  const char* screenshot = TextOption(argc, argv, "--screenshot", nullptr);
  qputenv("QT_QPA_PLATFORM", TextOption(argc, argv, "--platform", "offscreen"));
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  const std::filesystem::path folder =
      keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path() / ("bexol-bench-history-view-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = bexol::history::HistoryPath(folder.string());
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (!std::filesystem::exists(path)) {
    QElapsedTimer fill;
    fill.start();
    const std::string error = bexol::bench::FillHistory(path, rows, nowMs);
    if (!error.empty()) {
      std::fprintf(stderr, "fill failed: %s\n", error.c_str());
      return 1;
    }
    std::printf("filled %lld applications in %.1f s\n", rows, fill.elapsed() / 1000.0);
  }
  std::printf("platform %s, file %.1f MB\n", qPrintable(QGuiApplication::platformName()),
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);

  bexol::Context context(folder.string(), bexol::SecretKeyFiles{"/nonexistent/key", "/etc/machine-id"});
  // The program's main window is on screen before the history is opened (its fonts loaded).
  bexol::MainWindow main;
  main.show();
  Until([] { return false; }, 300);
  std::vector<double> windowPaint, firstPage, rowsPaint, counted, toEnd, toMiddle, byName, byNameEnd, byPrice, filtered;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer clock;
    clock.start();
    bexol::HistoryWindow* window = bexol::ShowHistoryWindow(context, main);
    FirstRowsPaint paint(*window, clock);
    Until([&] { return paint.rowsMs >= 0; });
    windowPaint.push_back(paint.windowMs);
    firstPage.push_back(paint.pageMs);
    rowsPaint.push_back(paint.rowsMs);
    bexol::ApplicationsModel* model = window->Model();
    counted.push_back(Until([&] { return model->Total().has_value() && !model->Loading(); }) + paint.rowsMs);
    QTableView* view = window->View();
    // Ctrl+End: from the key to the oldest row's page in the model and painted.
    const auto jump = [&](int key, int row) {
      view->setFocus();
      QElapsedTimer jumpClock;
      jumpClock.start();
      if (key != 0) {
        // Keys move from the current cell; after a sort there is none and End would go to the top.
        if (!view->currentIndex().isValid()) view->setCurrentIndex(model->index(0, 0));
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(view, &press);
      } else {
        view->scrollTo(model->index(row, 0), QAbstractItemView::PositionAtCenter);
      }
      Until([&] { return model->HasRow(row); });
      QCoreApplication::processEvents();
      return jumpClock.nsecsElapsed() / 1e6;
    };
    toEnd.push_back(jump(Qt::Key_End, model->rowCount() - 1));
    toMiddle.push_back(jump(0, model->rowCount() / 2 + 12345));
    view->sortByColumn(bexol::kNameColumn, Qt::AscendingOrder);
    byName.push_back(Until([&] { return !model->Loading(); }));
    Until([&] { return model->Total().has_value(); });
    byNameEnd.push_back(jump(Qt::Key_End, model->rowCount() - 1));
    window->View()->sortByColumn(bexol::kPriceColumn, Qt::DescendingOrder);
    byPrice.push_back(Until([&] { return !model->Loading(); }));
    window->View()->sortByColumn(bexol::kSentColumn, Qt::DescendingOrder);
    window->VerdictBox()->setCurrentIndex(3);  // throttled, newest first
    filtered.push_back(Until([&] { return !model->Loading(); }));
    if (screenshot && run == runs - 1) {
      window->VerdictBox()->setCurrentIndex(0);
      Until([&] { return !model->Loading() && model->Total().has_value() && window->DayTable()->rowCount() > 0; });
      if (const char* size = TextOption(argc, argv, "--size", nullptr)) {
        int width = 0;
        int height = 0;
        if (std::sscanf(size, "%dx%d", &width, &height) == 2) window->resize(width, height);
      }
      Until([] { return false; }, 300);  // the last repaints
      window->grab().save(QString::fromLocal8Bit(screenshot));
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("rows %lld, runs %d (medians, ms)\n", rows, runs);
  std::printf("  window first paint            %8.1f\n", Median(windowPaint));
  std::printf("  first page in the model       %8.1f\n", Median(firstPage));
  std::printf("  first paint with rows         %8.1f   (goal < 200)\n", Median(rowsPaint));
  std::printf("  counted: the bar spans all    %8.1f   (from the start)\n", Median(counted));
  std::printf("  Ctrl+End to the oldest row    %8.1f\n", Median(toEnd));
  std::printf("  jump to the middle            %8.1f\n", Median(toMiddle));
  std::printf("  sort by name                  %8.1f\n", Median(byName));
  std::printf("  by name, Ctrl+End             %8.1f\n", Median(byNameEnd));
  std::printf("  sort by price                 %8.1f\n", Median(byPrice));
  std::printf("  filter throttled, newest first %7.1f\n", Median(filtered));
  std::printf("  first run: first paint with rows %.1f\n", rowsPaint.front());
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
