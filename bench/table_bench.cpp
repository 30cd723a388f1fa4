// The real activity table, offscreen, filled with --rows generated activity rows (20000 by
// default): the time to sort it by a numeric column and by the name column, the time of the
// three filters (left out with --no-filters), and the resident memory with the rows loaded.
#include "bench_help.h"
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "app/main_window.h"
#include "app/table_commands.h"
#include "context/context.h"
#include "text/convert.h"
#include "trial/filters.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// VmRSS of this process in MB.
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

std::vector<bexol::TableRow> Rows(int count) {
  const char* const words[] = {"智能", "家用", "便携", "无线", "蓝牙", "耳机", "手机壳", "钢化膜", "保温杯", "电动牙刷",
                               "加湿器", "收纳盒", "运动", "男女", "通用", "大容量", "不锈钢", "儿童", "婴儿", "套装"};
  std::mt19937 random(7);
  std::uniform_int_distribution<int> word(0, 19);
  std::uniform_int_distribution<int> units(1, 30);
  std::uniform_int_distribution<int> cents(-100, 99900);
  std::uniform_int_distribution<int64_t> offset(0, 30LL * 86400000);
  std::vector<bexol::TableRow> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    bexol::TableRow& row = rows[static_cast<size_t>(i)];
    const std::string id = std::to_string(5000000 + i * 7);
    const int64_t start = 1523066400000 + offset(random);
    std::string name = "【" + std::to_string(i % 97) + "期】";
    for (int w = 0; w < 6; ++w) name += words[word(random)];
    const int price = cents(random);
    row = {std::to_string(i + 1), id, std::to_string(start), std::to_string(start + 7 * 86400000LL),
           std::to_string(100000000 + i), bexol::Gbk(name), std::to_string(units(random)), "J_" + std::to_string(100000000 + i),
           price < 0 ? "-1" : std::to_string(price / 100) + "." + std::to_string(price / 10 % 10) + std::to_string(price % 10),
           id};
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (bexol::bench::AnswersHelp(argc, argv, "usage: bexol-bench-table [--rows N] [--no-filters]\n")) return 0;
  int rowCount = 20000;
  bool runFilters = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--rows" && i + 1 < argc) rowCount = std::max(0, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--no-filters") runFilters = false;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double baseMb = ResidentMegabytes();

  bexol::Context context(".", bexol::SecretKeyFiles{"/nonexistent/key", "/etc/machine-id"});
  bexol::MainWindow window;
  window.show();
  const std::vector<bexol::TableRow> rows = Rows(rowCount);
  auto start = Clock::now();
  for (size_t first = 0; first < rows.size(); first += 20) {  // one append per page of 20, as the collectors do
    window.AppendRows({rows.begin() + static_cast<std::ptrdiff_t>(first),
                       rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), first + 20))});
  }
  QApplication::processEvents();
  std::printf("rows                     %d\n", window.RowCount());
  std::printf("fill (pages of 20)       %8.1f ms\n", MillisecondsSince(start));
  std::printf("resident memory          %8.1f MB (%.1f MB before the window)\n", ResidentMegabytes(), baseMb);

  const struct {
    const char* label;
    int column;
  } sorts[] = {{"sort 价格 ascending ", 8}, {"sort 价格 descending", 8}, {"sort 关时 ascending ", 3},
               {"sort 名称 ascending ", 5}, {"sort 名称 descending", 5}, {"sort 序号 ascending ", 0}};
  for (const auto& s : sorts) {
    start = Clock::now();
    bexol::SortByColumn(context, window, s.column);
    const double sorted = MillisecondsSince(start);
    QApplication::processEvents();  // the repaint that follows
    std::printf("%s     %8.1f ms (%.1f ms with the repaint)\n", s.label, sorted, MillisecondsSince(start));
  }
  std::printf("resident memory          %8.1f MB after sorting\n", ResidentMegabytes());

  if (!runFilters) return 0;
  window.SetControlText("编辑框2", bexol::Gbk("海鲜 厕所 护垫 情趣 私处 生鲜 性感 蕾丝 孕 幼儿 婴儿 产妇 手链 神油 精油 药 手机壳 钢化膜 30天"));
  window.SetControlText("编辑框1", "10");
  window.SetControlText("编辑框3", "30");
  const struct {
    const char* label;
    void (*filter)(bexol::Desk&);
  } filters[] = {{"filter words", bexol::FilterByKeywords}, {"filter quantity", bexol::FilterByQuantity},
                 {"filter price", bexol::FilterByPrice}};
  for (const auto& f : filters) {
    const int before = window.RowCount();
    start = Clock::now();
    f.filter(window);
    std::printf("%-24s %8.1f ms (%d -> %d rows)\n", f.label, MillisecondsSince(start), before, window.RowCount());
    std::fflush(stdout);
  }
  return 0;
}
