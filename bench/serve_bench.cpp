// The web daemon's figures: ten profiles with a filled history each behind the real hub and
// web server, two of them collecting and applying against the in-process demo shop. Prints
// the overview's time, a log line's way to an open stream, the collection's pages per second
// and the gaps between applications with and without 100 open streams, the resident memory
// with five running profiles and the CPU time while idle.
//   build/bexol-bench-serve [--rows N] [--streams S] [--pages P]
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench_shop.h"
#include "history/history_store.h"
#include "history_fill.h"
#include "serve/make_profile_hub.h"
#include "serve/web_server.h"

using namespace bexol;
using Clock = std::chrono::steady_clock;

namespace {

// Wall time, because it is subtracted from the atMs of log lines; durations measured wholly inside
// the bench use the steady Clock instead.
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Takes a copy, so the caller's order survives the sort. An even count gives the upper of the two
// middle values: for 30 values, index 15, the 16th smallest.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reads Linux's own figure for this process, in kB. The 6 skips the label, and stol passes over
// the blanks before the number and stops at the unit; without the file or the line the result is
// 0.
long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// User and system time of all threads in the process since it began, so only the difference
// between two calls says something about a phase.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Name(int i) { return "p" + std::to_string(i); }

// An open /api/events stream of one profile; the delay of every log line that reaches it.
class Stream {
 public:
  // The thread captures this, so a Stream must stay at one address; main keeps each behind a
  // unique_ptr. The other arguments are captured by value because the thread outlives the
  // constructor call. Get blocks that thread until the receiver returns false, the connection ends
  // or 60 seconds pass without data.
  Stream(int port, std::string cookie, const std::string& profile, int64_t after) {
    thread_ = std::thread([this, port, cookie, profile, after] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60, 0);
      httplib::Headers headers{{"Cookie", cookie}};
      std::string buffer;
      client.Get(("/api/events?profile=" + profile + "&after=" + std::to_string(after)).c_str(), headers,
                 [&](const char* data, size_t size) {
                   // Set by the first bytes received, not by the connection, and not cleared when
                   // the stream ends.
                   open_ = true;
                   buffer.append(data, size);
                   // A chunk may hold part of an event or several, so text stays in the buffer
                   // until a blank line ends the event. The erase is in the loop header so that
                   // the continue for other event types still removes them; otherwise the loop
                   // would find the same event for ever.
                   for (size_t end; (end = buffer.find("\n\n")) != std::string::npos; buffer.erase(0, end + 2)) {
                     const std::string event = buffer.substr(0, end);
                     if (event.rfind("event: log\n", 0) != 0) continue;
                     const size_t at = event.find("data: ");
                     // With exceptions off, bad JSON gives a discarded value, which is not an
                     // object and so is passed over by the next test.
                     const auto line = nlohmann::json::parse(event.substr(at + 6), nullptr, false);
                     if (line.is_object() && line.contains("atMs")) {
                       std::lock_guard lock(mutex_);
                       delays_.push_back(static_cast<double>(WallMs() - line["atMs"].get<int64_t>()));
                     }
                   }
                   // The only place where done_ is read, so Finish takes effect when data arrives
                   // and not before.
                   return !done_.load();
                 });
    });
  }
  // Joins before the members go away, since the thread still uses the mutex and the delays. It can
  // therefore block until the next data or the read timeout.
  ~Stream() {
    Finish();
    thread_.join();
  }
  // Ends at the next data (a heartbeat at the latest); set on every stream before any join.
  void Finish() { done_ = true; }
  bool Open() const { return open_.load(); }
  // Returns a copy made under the lock, because the stream's thread may still be adding delays.
  std::vector<double> Delays() {
    std::lock_guard lock(mutex_);
    return delays_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> open_{false};
  std::mutex mutex_;
  std::vector<double> delays_;
  std::thread thread_;
};

struct RunFigures {
  double pagesPerSecond = 0;
  std::vector<double> gapsMs;
};

// Starts the loop of p0 and p1 and stops each after `applications` answers: the collection's
// pages per second (over both) and the gaps between one profile's applications.
RunFigures CollectAndApply(serve::ProfileHub& hub, int applications, int pages) {
  // Each profile's log position before its start. Only later lines are read below, so the second
  // call does not count the applications of the first.
  std::vector<int64_t> from;
  const int64_t startedMs = WallMs();
  for (int i = 0; i < 2; ++i) {
    from.push_back(hub.Profile(Name(i))->logSequence);
    std::string why;
    if (!hub.StartLoop(Name(i), &why)) std::fprintf(stderr, "loop %s: %s\n", Name(i).c_str(), why.c_str());
  }
  RunFigures figures;
  std::vector<bool> stopped(2, false);
  const auto end = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < end && !(stopped[0] && stopped[1])) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 2; ++i) {
      if (stopped[i]) continue;
      // Counted afresh from the starting position at every poll, not added up. As polls are 100 ms
      // apart, a profile may send more than the number asked for before it is stopped.
      int sent = 0;
      for (const serve::LogLine& line : hub.LogAfter(Name(i), from[i], 100000)) {
        // The quote after the code is left out on purpose of the match: any code that begins with
        // APPLY counts.
        if (line.text.find("\"code\":\"APPLY") != std::string::npos) ++sent;
      }
      if (sent >= applications) {
        std::string why;
        hub.Stop(Name(i), &why);
        stopped[i] = true;
      }
    }
  }
  std::vector<double> rates;
  for (int i = 0; i < 2; ++i) {
    int64_t doneMs = 0, lastApplyMs = 0;
    for (const serve::LogLine& line : hub.LogAfter(Name(i), from[i], 100000)) {
      // The collection's own lines come out together at its end: timed from the start
      // (with the session's start) to the filters that follow it.
      if (line.text.find("关键词筛选开始") != std::string::npos && !doneMs) doneMs = line.atMs;
      if (line.text.find("\"code\":\"APPLY") != std::string::npos) {
        // The first application only sets the mark, so n applications give n - 1 gaps: lines at
        // 1000, 3000 and 5500 give 2000 and 2500.
        if (lastApplyMs) figures.gapsMs.push_back(static_cast<double>(line.atMs - lastApplyMs));
        lastApplyMs = line.atMs;
      }
    }
    // 30 pages in 6000 ms make 5 pages per second. A profile whose filter line was not found keeps
    // doneMs at 0 and adds no rate.
    if (doneMs > startedMs) rates.push_back(pages * 1000.0 / static_cast<double>(doneMs - startedMs));
  }
  // The mean of the profiles' rates, not their sum: 10 and 14 give 12. With no rates the loop does
  // not run, so nothing is divided by zero and the figure stays 0.
  for (double rate : rates) figures.pagesPerSecond += rate / static_cast<double>(rates.size());
  return figures;
}

std::string Gaps(const std::vector<double>& gaps) {
  std::string text;
  for (double gap : gaps) text += (text.empty() ? "" : ", ") + std::to_string(static_cast<int>(gap));
  return text.empty() ? "none" : text + " ms";
}

}  // namespace

// Set before main begins, so phases are timed from the program's start. They go to stderr, which
// keeps stdout for the figures.
const Clock::time_point kStart = Clock::now();
void Phase(const char* what) {
  std::fprintf(stderr, "[%5.1f s] %s\n", std::chrono::duration<double>(Clock::now() - kStart).count(), what);
}

int main(int argc, char** argv) {
  const int64_t rows = std::atoll(bench::TextOption(argc, argv, "--rows", "1000000"));
  const int streamCount = std::atoi(bench::TextOption(argc, argv, "--streams", "100"));
  demoshop::ShopOptions shopOptions;
  shopOptions.pages = std::atoi(bench::TextOption(argc, argv, "--pages", "30"));
  shopOptions.latencyMs = 20;
  // The same code is typed at the LogIn calls below; change both together.
  shopOptions.captchaCode = "ABCD";
  bench::BenchShop shop("bexol-bench-serve", shopOptions);
  if (!shop.Start()) return 1;
  const std::filesystem::path root = shop.Folder() / "config";
  const SecretKeyFiles keys{(shop.Folder() / "key").string(), (shop.Folder() / "machine-id").string()};
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the hub is given its path.
    std::ofstream(shop.Folder() / "machine-id") << "0123456789abcdef0123456789abcdef\n";
  }

  // Ten profiles, each with the same filled history (ending two days ago: today is empty).
  const auto fillStart = Clock::now();
  // Filled once and then copied into each profile, which spares nine more fills.
  const std::string first = (shop.Folder() / "filled.sqlite").string();
  if (const std::string error = bench::FillHistory(first, rows, WallMs() - 2LL * 86400000); !error.empty()) {
    std::fprintf(stderr, "fill: %s\n", error.c_str());
    return 1;
  }
  for (int i = 0; i < 10; ++i) {
    const std::filesystem::path folder = root / Name(i);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::ofstream(folder / "bexol.ini") << "[user]\r\nnu=1000\r\npr=-1\r\n";
    std::ofstream(folder / "bexolfil") << "zzzz";
    // Without options copy_file throws when the target exists, so each profile folder must start
    // without a history.
    std::filesystem::copy_file(first, history::HistoryPath(folder.string()));
  }
  std::printf("made 10 profiles of %lld rows in %.1f s\n", static_cast<long long>(rows),
              std::chrono::duration<double>(Clock::now() - fillStart).count());

  {
    // Where one profile's figures go: the file opened, today's count, the last pass, the wins.
    const std::string path = history::HistoryPath((root / Name(0)).string());
    auto timed = [](const char* what, auto&& step) {
      const auto start = Clock::now();
      step();
      std::printf("  %s: %.2f ms\n", what, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    // The outcome is local to a round, so the second round opens the file anew and shows what a
    // repeat costs next to the first.
    for (int round = 0; round < 2; ++round) {
      history::OpenOutcome opened;
      timed("open", [&] { opened = history::HistoryStore::Open(path, history::OpenMode::Read); });
      if (!opened.store) break;
      timed("successes today", [&] { opened.store->SuccessesBetween(WallMs() - 86400000, WallMs()); });
      timed("last pass", [&] { opened.store->LastPass(); });
      timed("wins of a week", [&] { opened.store->Wins(WallMs() - 7 * 86400000LL); });
    }
  }
  const long rssBefore = RssKb();
  serve::HubOptions hubOptions;
  hubOptions.profilesRoot = root.string();
  hubOptions.siteFileOverride = (shop.Folder() / "bexol-site.ini").string();
  hubOptions.keys = keys;
  auto hub = serve::MakeProfileHub(hubOptions);
  serve::WebServerConfig config;
  // Port 0 lets the system choose a free one; the real number is known only after Bind and is read
  // from Port.
  config.options.listen = serve::ListenAddress{"127.0.0.1", 0};
  config.token = "0123456789abcdef";
  // An open stream can hold a thread as long as it lasts, so the count grows with the streams: 100
  // of them give 116 threads, leaving 16 for other requests.
  config.threads = static_cast<size_t>(streamCount) + 16;
  config.pendingConnections = static_cast<size_t>(streamCount) + 64;
  serve::WebServer server(*hub, config);
  std::string error;
  if (!server.Bind(&error)) {
    std::fprintf(stderr, "bind: %s\n", error.c_str());
    return 1;
  }
  std::thread serving([&server] { server.Run(); });
  const int port = server.Port();
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  const auto signedIn = client.Get(("/?token=" + config.token).c_str());
  const std::string cookie = signedIn ? signedIn->get_header_value("Set-Cookie") : "";
  // Keeps only the name=value part, as a Cookie header must not carry attributes such as the path.
  // Without a semicolon find gives npos and the whole text is kept.
  const std::string session = cookie.substr(0, cookie.find(';'));
  httplib::Headers headers{{"Cookie", session}};

  // The overview over ten idle profiles.
  std::vector<double> overview;
  // One request more than the median uses: the first is reported apart, so its warming up does not
  // colour the other 30.
  for (int i = 0; i < 31; ++i) {
    const auto start = Clock::now();
    const auto answer = client.Get("/api/profiles", headers);
    if (!answer || answer->status != 200) {
      std::fprintf(stderr, "overview failed\n");
      return 1;
    }
    overview.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::printf("GET /api/profiles, 10 profiles x %lld rows: first %.1f ms, median of 30 %.1f ms (goal < 50)\n",
              static_cast<long long>(rows), overview[0], Median({overview.begin() + 1, overview.end()}));

  // Two profiles logged in, collecting and applying; then again with the streams open.
  for (int i = 0; i < 5; ++i) {
    std::string why;
    // The captcha is asked for before the login, and the || keeps that order and skips the login
    // when there is no picture. Five profiles log in although two collect now; the memory phase
    // needs the rest.
    if (!hub->CaptchaPng(Name(i), &why) || !hub->LogIn(Name(i), "demo", "demo-pass", "ABCD", &why)) {
      std::fprintf(stderr, "login %d: %s\n", i, why.c_str());
      return 1;
    }
  }
  Phase("collecting without streams");
  const RunFigures quiet = CollectAndApply(*hub, 3, shopOptions.pages);
  std::vector<std::unique_ptr<Stream>> streams;
  for (int i = 0; i < streamCount; ++i) {
    // Streams alternate between the two collecting profiles, 50 each for 100, and start at the
    // current log position so that lines of the quiet run are not sent as late arrivals.
    const std::string profile = Name(i % 2);
    streams.push_back(std::make_unique<Stream>(port, session, profile, hub->Profile(profile)->logSequence));
  }
  Phase("opening the streams");
  const auto openBy = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < openBy &&
         !std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->Open(); })) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Counted again after the wait, which gives up after 20 seconds, so the report names the streams
  // that really opened and not the number asked for.
  const long openStreams = std::count_if(streams.begin(), streams.end(), [](const auto& s) { return s->Open(); });
  const double cpuBefore = CpuSeconds();
  const auto runStart = Clock::now();
  Phase("collecting with streams");
  const RunFigures loud = CollectAndApply(*hub, 3, shopOptions.pages);
  const double runCpu = CpuSeconds() - cpuBefore;
  const double runSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();
  std::vector<double> delays;
  for (const auto& stream : streams) {
    const std::vector<double> own = stream->Delays();
    // A log line counts once for every stream it reached, so one line seen by 50 streams adds 50
    // delays.
    delays.insert(delays.end(), own.begin(), own.end());
  }
  std::sort(delays.begin(), delays.end());
  std::printf("collection, 2 profiles: %.1f pages/s without streams, %.1f pages/s with %ld open streams\n",
              quiet.pagesPerSecond, loud.pagesPerSecond, openStreams);
  std::printf("gaps between applications: without streams %s; with streams %s\n", Gaps(quiet.gapsMs).c_str(),
              Gaps(loud.gapsMs).c_str());
  if (!delays.empty()) {
    // Relies on the sort above: the last element is the maximum, and for 200 delays the 99th
    // percentile is index 198. The index stays below the size for any list that is not empty.
    std::printf("log line to stream: %zu arrivals, median %.0f ms, 99th %.0f ms, max %.0f ms (goal < 200)\n",
                delays.size(), Median(delays), delays[delays.size() * 99 / 100], delays.back());
  }
  std::printf("the process's CPU during that run: %.2f s over %.1f s\n", runCpu, runSeconds);
  Phase("closing the streams");
  for (const auto& stream : streams) stream->Finish();
  streams.clear();

  Phase("five running profiles");
  // Five running profiles: resident memory; then all stopped: CPU while idle.
  for (int i = 0; i < 5; ++i) {
    std::string why;
    hub->StartLoop(Name(i), &why);
  }
  std::this_thread::sleep_for(std::chrono::seconds(8));
  // Both figures are whole megabytes, rounded down by the integer division.
  std::printf("resident memory with 5 running profiles: %ld MB (%ld MB before the hub; the bench and the shop"
              " share the process)\n",
              RssKb() / 1024, rssBefore / 1024);
  for (int i = 0; i < 5; ++i) {
    std::string why;
    hub->Stop(Name(i), &why);
  }
  // A second for the loops to wind down, so that their last work is not counted as idle time.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double idleStart = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  // CPU seconds over the five seconds slept: 0.05 s would print as 1.00%. The shop and the web
  // server are still up and count too.
  std::printf("CPU while idle (10 profiles stopped): %.2f%% of a core\n", (CpuSeconds() - idleStart) / 5.0 * 100.0);

  Phase("stopping");
  // Stop comes before the join because the thread is inside Run. The hub goes only after that, as
  // the server works on a reference to it, and the shop its profiles talk to closes last.
  server.Stop();
  serving.join();
  hub.reset();
  shop.Close();
  return 0;
}
