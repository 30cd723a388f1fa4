// The activity collector through the real window (offscreen) against the demo shop:
// wall time against the network bound, and the GUI thread's own CPU time meanwhile.
//   bexol-bench-collect [--pages N] [--latency-ms L] [--runs R] [--platform offscreen|xcb] [--hidden]
// The window is shown (unless --hidden), so its painting counts; on xcb run it under Xvfb:
//   xvfb-run -a build/bexol-bench-collect --platform xcb
#include "bench_help.h"
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench_shop.h"
#include "context/context.h"
#include "trial/activity_collector.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Counts the paint events each kind of widget receives, to show what a collection repaints.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      const QObject* owner = watched->parent() != nullptr && watched->objectName().startsWith(QLatin1String("qt_")) ? watched->parent() : watched;
      ++counts_[std::string(owner->metaObject()->className()) + (owner == watched ? "" : " " + watched->objectName().toStdString())];
    }
    return false;
  }
  // "Class N, ..." for the run, and starts counting anew.
  std::string TakeSummary() {
    std::string text;
    for (const auto& [name, count] : counts_) text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
    counts_.clear();
    return text.empty() ? "none" : text;
  }

 private:
  std::map<std::string, int> counts_;
};

int Option(int argc, char** argv, const char* name, int fallback) {
  const char* value = bexol::bench::TextOption(argc, argv, name, nullptr);
  return value != nullptr ? std::atoi(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (bexol::bench::AnswersHelp(argc, argv, "usage: bexol-bench-collect [--pages N] [--latency-ms L] [--runs R] [--platform offscreen|xcb] [--hidden]\n")) return 0;
  const int pages = Option(argc, argv, "--pages", 100);
  const int latency = Option(argc, argv, "--latency-ms", 50);
  const int runs = std::max(1, Option(argc, argv, "--runs", 3));
  const char* platform = bexol::bench::TextOption(argc, argv, "--platform", nullptr);
  if (platform != nullptr) {
    qputenv("QT_QPA_PLATFORM", platform);
  } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  bexol::demoshop::ShopOptions options;
  options.pages = pages;
  options.latencyMs = latency;
  bexol::bench::BenchShop shop("bexol-bench-collect", options);
  if (!shop.Start()) return 1;
  const std::unique_ptr<bexol::Context> made = shop.MakeContext();
  bexol::Context& context = *made;
  bexol::MainWindow window;
  const bool hidden = std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--hidden") == 0; }) != argv + argc;
  if (!hidden) window.show();
  app.processEvents();
  PaintCounter paints;
  app.installEventFilter(&paints);
  context.Pool().Start(5, [&window] { window.ProcessEvents(); });
  context.Lock().Create(false);
  context.SetPriceFetchEnabled(true);
  context.SetPageCount(pages);

  const double bound = static_cast<double>((pages + 4) / 5) * 2 * latency / 1000.0;
  std::printf("platform %s%s, pages %d, latency %d ms, network bound %.3f s\n", qPrintable(QGuiApplication::platformName()), hidden ? " (hidden)" : "",
              pages, latency, bound);
  for (int run = 1; run <= runs; ++run) {
    paints.TakeSummary();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    bexol::CollectActivities(context, window);
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("run %d: rows %d, wall %.3f s, ratio %.3f, GUI thread CPU %.3f s (%.1f %% of wall)\n", run,
                window.RowCount(), wall, wall / bound, cpu, 100 * cpu / wall);
    std::printf("  paints: %s\n", paints.TakeSummary().c_str());
  }
  std::fflush(stdout);
  shop.Close();
  std::quick_exit(0);
}
