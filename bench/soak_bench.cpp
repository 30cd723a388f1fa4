// The loop of 循环闪电试用 for many passes through the real window (offscreen) against the
// in-process demo shop, failing answers included and the goods changing every pass; the
// pauses are replaced, as the tests do. Prints resident memory, open descriptors and
// threads after chosen passes: a program that runs for weeks must not grow.
//   bexol-bench-soak [--passes N] [--pages P] [--items-per-page I] [--fail-rate R]
#include "bench_help.h"
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "account/login_session.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "bench_shop.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "text/convert.h"
#include "trial/drivers.h"
#include "web/wait_time.h"

namespace {

long StatusField(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      return std::atol(line.c_str() + length + 1);
    }
  }
  return -1;
}

long OpenDescriptors() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the iterator's own descriptor
}

void Report(int pass, int rows, int applied, double seconds) {
  std::printf("pass %4d: rss %7ld kB, fds %4ld, threads %3ld; rows %d, %d applied this pass; %.1f s\n", pass,
              StatusField("VmRSS"), OpenDescriptors(), StatusField("Threads"), rows, applied, seconds);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (bexol::bench::AnswersHelp(argc, argv, "usage: bexol-bench-soak [--passes N] [--pages P] [--items-per-page I] [--fail-rate R]\n")) return 0;
  const int passes = std::max(1, std::atoi(bexol::bench::TextOption(argc, argv, "--passes", "200")));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  bexol::demoshop::ShopOptions options;
  options.pages = std::atoi(bexol::bench::TextOption(argc, argv, "--pages", "3"));
  options.itemsPerPage = std::atoi(bexol::bench::TextOption(argc, argv, "--items-per-page", "10"));
  options.failRate = std::atof(bexol::bench::TextOption(argc, argv, "--fail-rate", "0.1"));
  options.stallMs = 200;  // a stalled answer resets soon: the run measures growth, not waiting
  options.captchaCode = "ABCD";
  bexol::bench::BenchShop bench("bexol-bench-soak", options);
  if (!bench.Start()) return 1;
  bexol::demoshop::DemoShop& shop = bench.Shop();
  const std::unique_ptr<bexol::Context> made = bench.MakeContext();
  bexol::Context& context = *made;
  bexol::MainWindow window;
  // As in the program: the window's own requests beside a pumping loop, waits that end with the stop.
  bexol::InstallDestroyHandler(context, window, [](int) {});
  context.Pool().Start(5, [&window] { window.ProcessEvents(); });
  context.Lock().Create(false);
  context.SetPriceFetchEnabled(true);
  context.SetFollowShopFlag("0");
  namespace controls = bexol::controls;
  window.SetControlText(controls::kFilterWordsBox, "zzqq");
  window.SetControlText(controls::kQuantityLimitBox, "1000000");
  window.SetControlText(controls::kPriceLimitBox, "-10");
  window.SetControlText(controls::kAccountBox, options.account);
  window.SetControlText(controls::kPasswordBox, options.password);
  window.SetControlText(controls::kCaptchaBox, options.captchaCode);
  // Failing answers may spoil a login: try again on a fresh login page.
  for (int attempt = 0; attempt < 20 && window.IsEnabled(controls::kLoginButton); ++attempt) {
    bexol::RefreshLoginPage(context, window);
    bexol::SubmitLogin(context, window);
  }
  if (window.IsEnabled(controls::kLoginButton)) {
    std::fprintf(stderr, "no login\n");
    return 1;
  }

  std::printf("passes %d, pages %d, items per page %d, fail rate %.2f\n", passes, options.pages, options.itemsPerPage,
              options.failRate);
  const std::set<int> reported = {1, 10, 50, 100, 200, passes};
  const auto start = std::chrono::steady_clock::now();
  int pass = 0;
  // Pauses pass at once on a clock of the bench's own, which the application clock reads.
  int64_t benchMs = 0;
  context.SetClocks([&benchMs] { return benchMs; }, [] { return std::time(nullptr); });
  // The loop's 50-minute pause ends a pass: measure, change the goods, end after the last.
  context.SetPauseFunction([&](bexol::Desk& desk, int64_t amount, int unit) {
    benchMs += amount * bexol::MillisecondsPerUnit(unit);
    desk.ProcessEvents();
    if (!(amount == 50 && unit == 2)) return;
    ++pass;
    if (reported.count(pass) != 0) {
      int applied = 0;
      for (int r = 0; r < window.RowCount(); ++r) applied += window.CellText(r, 1) == bexol::Gbk("申请成功") ? 1 : 0;
      Report(pass, window.RowCount(), applied,
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    shop.ReplaceGoods(options.seed + static_cast<std::uint64_t>(pass));
    if (pass >= passes) context.RequestStop();
  });
  bexol::RunApplyLoop(context, window);

  bench.Close();
  std::quick_exit(0);
}
