#pragma once
// The real main window offscreen with its handlers, the context of one run, and the demo
// shop or a scripted loopback peer as the trial site. Pauses are recorded, never slept.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTreeWidget>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "context/context.h"
#include "demo-shop/demo_shop.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace bexol::testing {

struct Pause {
  int64_t amount = 0;
  int unit = 0;
  bool operator==(const Pause&) const = default;
};

class TrialTest : public ::testing::Test {
 protected:
  testsupport::TempDir settingsDir;
  testsupport::TempDir workDir;
  std::unique_ptr<demoshop::DemoShop> shop;
  std::unique_ptr<Context> context;
  std::unique_ptr<MainWindow> window;
  std::vector<Pause> pauses;
  // The context's clocks: every pause moves both on by its length, nothing else does.
  std::atomic<int64_t> steadyMs{1000000};
  std::time_t wallStart = 1765843200;  // 2025-12-16 08:00 in UTC+8
  std::time_t Wall() const { return wallStart + static_cast<std::time_t>(steadyMs.load() / 1000); }
  // Runs inside the n-th pause (from 1), as a handler nested in the wait would.
  std::function<void(size_t n)> duringPause;

  void SetUp() override;
  void TearDown() override;

  // The demo shop writes the site file; captcha code "ABCD", a fixed clock.
  void StartShop(demoshop::ShopOptions options);
  // A site file with the trial site (and, unless given, the price service) at loopback peers.
  void UseTrialPeer(const testsupport::LoopbackServer& trial, const testsupport::LoopbackServer* price = nullptr);
  // The context, the window with its handlers and the whole creation handler.
  void OpenWindow();
  // A session of the demo shop in the session cookies, and the buttons as a login leaves them.
  void LogIn();

  void Click(const char* name);
  std::vector<std::string> LogLines();
  std::vector<std::string> Column(int column);
  void AppendRows(const std::vector<TableRow>& rows);
  QTreeWidget* Table() const { return window->Table(); }
};

// A row with the given id in columns 1 and 9 and the other texts as given.
TableRow Row(const std::string& id, const std::string& name = "", const std::string& units = "",
             const std::string& price = "");

inline constexpr int64_t kShopNowMs = 1765843200000;  // a fixed day for the demo shop's goods

}  // namespace bexol::testing
