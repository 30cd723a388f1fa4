// The web page over a stand-in hub, for the browser test: two profiles (one held by another
// program), a win and a history row whose names are markup, a history row just after the shop's
// midnight, and a log line every 300 ms.
// Prints the sign-in address as its first line; ends when standard input closes.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "history/history_store.h"
#include "serve/fake_hub.h"
#include "serve/web_server.h"
#include "serve/web_session.h"
#include "text/convert.h"

using namespace bexol;
using namespace bexol::serve;

int main() {
  const std::string markup = "<img src=x onerror=alert(1)>";
  char folderTemplate[] = "/tmp/bexol-fake-serve-XXXXXX";
  const char* folder = ::mkdtemp(folderTemplate);
  if (!folder) return 1;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  {
    auto opened = history::HistoryStore::Open(history::HistoryPath(folder), history::OpenMode::Write);
    if (opened.store) {
      const int64_t pass = opened.store->BeginPass(now - 60000);
      ApplicationRecord row;
      row.activityId = "1001";
      row.name = Utf8ToGbk(markup + " 试用品");
      row.sentAtMs = now - 30000;
      row.httpStatus = 200;
      row.verdict = HistoryVerdict::Success;
      row.message = Utf8ToGbk("申请成功");
      opened.store->RecordApplication(pass, row);
      // At 00:30 of the shop's (UTC+8) previous day: a browser west of the shop sees it on the day before.
      constexpr int64_t kDayMs = 24 * 3600 * 1000;
      constexpr int64_t kZoneMs = 8 * 3600 * 1000;
      row.activityId = "1002";
      row.name = Utf8ToGbk("凌晨试用品");
      row.sentAtMs = (now + kZoneMs) / kDayMs * kDayMs - kZoneMs - kDayMs + 30 * 60 * 1000;
      opened.store->RecordApplication(0, row);
    }
  }
  testing::FakeHub hub;
  ProfileView alpha;
  alpha.name = "alpha";
  alpha.account = "user1";
  alpha.state = ProfileState::Waiting;
  alpha.untilMs = now + 50 * 60 * 1000;
  alpha.todaySuccesses = 3;
  alpha.dailyLimit = 10;
  alpha.lastReportLine = "本轮申请 5 个，成功 3 个";
  alpha.lastReportAtMs = now - 60000;
  alpha.newWins.push_back(WinView{"1001", markup, 1999, "http://127.0.0.1:9/1001.html", now - 3600000});
  hub.SetProfile(alpha, folder);
  ProfileView beta;
  beta.name = "beta";
  beta.account = "user2";
  beta.state = ProfileState::HeldElsewhere;
  hub.SetProfile(beta, folder);
  hub.AddLog("alpha", markup + " 日志开始", now);

  WebServerConfig config;
  config.options.listen.port = 0;
  config.token = RandomHex(16);
  config.trialPageUrl = [](const std::string& id) { return "http://127.0.0.1:9/" + id + ".html"; };
  WebServer server(hub, config);
  std::string error;
  if (!server.Bind(&error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::cout << server.SignInUrl() << std::endl;
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    for (int n = 1; !done; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      hub.AddLog("alpha", "心跳 " + std::to_string(n));
    }
  });
  std::thread watcher([&] {
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    done = true;
    hub.Shutdown();
    server.Stop();
  });
  server.Run();
  watcher.join();
  ticker.join();
  std::filesystem::remove_all(folder);
  return 0;
}
