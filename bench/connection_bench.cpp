// Reused connections against the demo shop (in-process, 127.0.0.1): 100 list pages fetched
// by 5 threads as the collector's workers fetch them, and the login page refresh over HTTPS
// (login page, captcha query, captcha image). "new handle" passes a fresh request object to
// every call, which is what every call did before connections were kept per thread: a new
// connection, a new TLS handshake and the CA bundle read again each time.
#include "bench_help.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "demo-shop/demo_shop.h"
#include "web/cookie_text.h"
#include "web/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using bexol::HttpClient;
using bexol::HttpOptions;
using bexol::HttpRequestObject;

struct Setup {
  std::string trial;  // "http://127.0.0.1:port"
  std::string login;  // "https://127.0.0.1:port"
  std::string captcha;
  std::string caFile;
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Fetch(const std::string& url, bool freshHandle, HttpOptions options) {
  HttpRequestObject fresh;
  if (freshHandle) options.requestObject = &fresh;
  return HttpClient(url, options);
}

// 100 list-page GETs through HttpClient from 5 threads; the time until the last one ends.
double ListPages(const Setup& setup, bool freshHandle, int* failures) {
  constexpr int kPages = 100;
  constexpr int kThreads = 5;
  std::atomic<int> next{1};
  std::atomic<int> failed{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int page = next.fetch_add(1); page <= kPages; page = next.fetch_add(1)) {
        int status = 0;
        HttpOptions options;
        options.status = &status;
        const std::string body =
            Fetch(setup.trial + "/activity/getActivityList?page=" + std::to_string(page), freshHandle, options);
        if (status != 200 || body.find("class=\"item\"") == std::string::npos) failed.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  *failures = failed.load();
  return Milliseconds(Clock::now() - start);
}

// The login page, the captcha query and the captcha image, as the login refresh asks them.
double RefreshLoginPage(const Setup& setup, bool freshHandle, bool* ok) {
  const auto start = Clock::now();
  std::string cookies;
  HttpOptions options;
  options.cookies = &cookies;
  options.settings.extraCaFile = setup.caFile;
  const std::string page = Fetch(setup.login + "/new/login.aspx", freshHandle, options);
  const std::string uuid = bexol::TextBetween(page, "name=\"uuid\" value=\"", "\"");
  HttpOptions query = options;
  query.method = 1;
  query.body = "loginName=demo";
  const std::string answer = Fetch(setup.login + "/uc/showAuthCode?r=0.5", freshHandle, query);
  const std::string image = Fetch(setup.captcha + "/verify/image?a=1&acid=" + uuid + "&uid=" + uuid, freshHandle, options);
  *ok = !uuid.empty() && answer.find("verifycode") != std::string::npos && image.rfind("\x89PNG", 0) == 0;
  return Milliseconds(Clock::now() - start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (bexol::bench::AnswersHelp(argc, argv, "usage: bexol-bench-connections [ROUNDS]\n")) return 0;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  for (const int latency : {50, 0}) {
    bexol::demoshop::ShopOptions options;
    options.pages = 100;
    options.latencyMs = latency;
    options.connectLatencyMs = latency;
    options.quiet = true;
    bexol::demoshop::DemoShop shop(options);
    std::string error;
    if (!shop.Start(&error)) {
      std::fprintf(stderr, "demo shop: %s\n", error.c_str());
      return 1;
    }
    const auto& a = shop.Addresses();
    const Setup setup{"http://127.0.0.1:" + std::to_string(a.trial), "https://127.0.0.1:" + std::to_string(a.login),
                      "https://127.0.0.1:" + std::to_string(a.captcha), shop.CaFile()};
    std::printf("--latency-ms %d --connect-latency-ms %d, median of %d rounds\n", latency, latency, rounds);
    for (const bool fresh : {true, false}) {
      const char* name = fresh ? "new handle per call" : "connections kept per thread";
      std::vector<double> pages, first, second;
      int failures = 0;
      bool ok = true;
      for (int r = 0; r < rounds; ++r) {
        int failed = 0;
        pages.push_back(ListPages(setup, fresh, &failed));  // fresh threads: cold handles every round
        failures += failed;
        // The start-up refreshes twice on one thread; a new thread starts with a cold handle.
        std::thread refresher([&] {
          bool good = false;
          first.push_back(RefreshLoginPage(setup, fresh, &good));
          ok = ok && good;
          second.push_back(RefreshLoginPage(setup, fresh, &good));
          ok = ok && good;
        });
        refresher.join();
      }
      std::printf("  %-24s 100 list pages, 5 threads: %8.1f ms (%d failed)\n", name, Median(pages), failures);
      std::printf("  %-24s login refresh over https: first %6.1f ms, second %6.1f ms%s\n", name, Median(first),
                  Median(second), ok ? "" : " (FAILED)");
    }
    shop.Stop();
  }
  return 0;
}
