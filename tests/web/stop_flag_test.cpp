// The stop flag of the settings: a raised flag abandons the exchange in flight, for both
// request routines, and keeps any new one from going out. The bound only catches a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/loopback_server.h"
#include "web/http_client.h"
#include "web/inet_client.h"

namespace bexol {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

// The server accepts the request and stays silent, so the call can end early only through the
// flag. Each routine is then called again with the flag still up.
TEST(StopFlag, AbandonsTheExchangeInFlightAndSendsNoOther) {
  LoopbackServer silent;
  ScriptedAnswer never;
  never.kind = ScriptedAnswer::Kind::NeverAnswer;
  silent.SetDefault(never);
  ASSERT_TRUE(silent.Started());
  const std::string url = silent.BaseUrl() + "/slow";
  // Gives both routines one signature. Copying the settings copies the pointer to the flag, so the
  // raised value is seen inside the call.
  const struct {
    const char* name;
    std::function<std::string(const WebSettings&)> request;
  } routines[] = {
      {"HttpClient",
       [&url](const WebSettings& settings) {
         HttpOptions options;
         options.settings = settings;
         return HttpClient(url, options);
       }},
      {"InetClient",
       [&url](const WebSettings& settings) {
         InetOptions options;
         options.settings = settings;
         return InetClient(url, options);
       }},
  };
  for (const auto& routine : routines) {
    SCOPED_TRACE(routine.name);
    // A new flag for each routine, since the pass before leaves its own raised.
    std::atomic<bool> stop{false};
    WebSettings settings;
    settings.stop = &stop;
    // The request blocks this thread, so another one raises the flag, after a delay that lets the
    // exchange get under way.
    std::thread raiser([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      stop.store(true);
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(routine.request(settings), "");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The thread uses the flag by reference and must end before the flag goes out of scope.
    raiser.join();
    std::printf("[ stop ] %s ended %.3f s after its start (flag raised at 0.150 s)\n", routine.name, seconds);
    EXPECT_LT(seconds, 5.0);

    // Taken after the abandoned exchange, so one more connection from the second call would show.
    const size_t connections = silent.ConnectionCount();
    EXPECT_EQ(routine.request(settings), "");
    EXPECT_EQ(silent.ConnectionCount(), connections) << "nothing goes out once stopped";
  }
}

TEST(StopFlag, ARunnerCarriesTheExchange) {
  LoopbackServer peer;
  peer.SetDefault(ScriptedAnswer::Ok("body"));
  ASSERT_TRUE(peer.Started());
  int runs = 0;
  HttpOptions options;
  options.settings.runner = [&runs](const std::function<void()>& transfer) {
    ++runs;
    // Runs the transfer on another thread and waits for it, so the runner returns only when the
    // transfer is over. One run must cover the whole exchange.
    std::thread(transfer).join();
  };
  EXPECT_EQ(HttpClient(peer.BaseUrl() + "/", options), "body");
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace bexol
