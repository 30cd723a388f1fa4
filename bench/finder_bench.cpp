// The finder extracting every field the activity collector reads.
//   bexol-bench-finder PAGE.html          items found and median time per page, on any saved page
//   bexol-bench-finder --write-page FILE [DEPTH]   writes the generated list page (UTF-8)
//   bexol-bench-finder [--benchmark_...]  the Google Benchmark suite on generated pages
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "list_page.h"
#include "parse/html_element_finder.h"
#include "text/convert.h"

namespace {

using bexol::HtmlElementFinder;

struct Item {
  std::string id, start, end, sku, name, units, priceTag;
};

std::vector<Item> Extract(std::string_view gbkPage) {
  std::vector<Item> items;
  HtmlElementFinder page;
  page.SetPage(gbkPage);
  for (HtmlElementFinder item = page.FindByClass("li", "item"); !item.IsEmpty(); item = page.FindNext()) {
    Item& row = items.emplace_back();
    row.id = item.GetAttribute("activity_id");
    row.start = item.GetAttribute("start_time");
    row.end = item.GetAttribute("end_time");
    row.sku = item.GetAttribute("sku_id");
    row.name = item.FindByClass("div", "p-name").GetInnerText();
    row.units = item.FindByClass("div", "t1").FindElement("b").GetInnerText();
    row.priceTag = item.FindByClass("div", "p-price ").FindElement("span").GetAttribute("class");
  }
  return items;
}

void FinderOnPage(benchmark::State& state, const std::string& utf8Page) {
  const std::string page = bexol::Utf8ToGbk(utf8Page);
  size_t items = 0;
  for (auto _ : state) {
    const std::vector<Item> extracted = Extract(page);
    items = extracted.size();
    benchmark::DoNotOptimize(extracted.data());
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["page_KiB"] = static_cast<double>(page.size()) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

void BM_FinderListPage(benchmark::State& state) { FinderOnPage(state, bexol::bench::MakeListPage(20)); }
BENCHMARK(BM_FinderListPage)->Unit(benchmark::kMicrosecond);

// Every item holds `depth` li elements nested in one another.
void BM_FinderNestedPage(benchmark::State& state) {
  FinderOnPage(state, bexol::bench::MakeListPage(20, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FinderNestedPage)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// For scale: the collector converts each page from UTF-8 before it searches.
void BM_Utf8ToGbkListPage(benchmark::State& state) {
  const std::string page = bexol::bench::MakeListPage(20);
  for (auto _ : state) benchmark::DoNotOptimize(bexol::Utf8ToGbk(page));
}
BENCHMARK(BM_Utf8ToGbkListPage)->Unit(benchmark::kMicrosecond);

int WritePage(const char* path, int depth) {
  std::ofstream out(path, std::ios::binary);
  out << bexol::bench::MakeListPage(20, depth);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

// Median over enough runs to fill about a second (at least 20).
int TimeSavedPage(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string page = bexol::Utf8ToGbk(utf8);
  using Clock = std::chrono::steady_clock;
  std::vector<double> micros;
  std::vector<Item> items;
  const auto began = Clock::now();
  while (micros.size() < 20 || (Clock::now() - began < std::chrono::seconds(1) && micros.size() < 100000)) {
    const auto t0 = Clock::now();
    items = Extract(page);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("finder (C++)        items %zu  median %.1f us per page  (%zu runs, %zu bytes)\n", items.size(),
              micros[micros.size() / 2], micros.size(), page.size());
  if (!items.empty()) {
    const Item& first = items.front();
    std::printf("  first item: %s | %s | %s | %s | %s | %s | %s\n", first.id.c_str(), first.start.c_str(),
                first.end.c_str(), first.sku.c_str(), bexol::GbkToUtf8(first.name).c_str(), first.units.c_str(),
                first.priceTag.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--write-page") == 0) {
    return WritePage(argv[2], argc >= 4 ? std::atoi(argv[3]) : 0);
  }
  if (argc == 2 && std::strncmp(argv[1], "--", 2) != 0) return TimeSavedPage(argv[1]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
