/*
 * Builds one run of the program offscreen: a site file in a temporary directory, then a context
 * over it, then the window with its handlers. A test calls StartShop or UseTrialPeer before
 * OpenWindow, because the context reads the site file there. The helpers take and return UTF-8
 * while the window holds GBK, so they convert at that border.
 */
#include "trial/trial_fixture.h"

#include <QApplication>

#include <filesystem>
#include <unistd.h>

#include "app/gui_text.h"
#include "app/handlers.h"
#include "app/startup.h"
#include "demoshop/shop_fixture.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/wait_time.h"

namespace bexol::testing {

void TrialTest::SetUp() { ASSERT_EQ(::chdir(workDir.Path().c_str()), 0); }

void TrialTest::TearDown() {
  // The window goes before the context, since its handlers were installed with references to both.
  if (window) {
    // A step still inside its loop or pause ends with the window, as the program does.
    if (context) context->RequestStop();
    window.reset();
  }
  context.reset();
  if (shop) shop->Stop();
  ASSERT_EQ(::chdir("/"), 0);
}

void TrialTest::StartShop(demoshop::ShopOptions options) {
  options.siteFile = settingsDir.File("bexol-site.ini");
  if (options.captchaCode.empty()) options.captchaCode = "ABCD";
  shop = demoshop::testing::StartShop(std::move(options), [] { return kShopNowMs; });
  ASSERT_TRUE(shop);
}

void TrialTest::UseTrialPeer(const testsupport::LoopbackServer& trial, const testsupport::LoopbackServer* price) {
  const std::string trialHost = "127.0.0.1:" + std::to_string(trial.Port());
  const std::string priceHost = price ? "127.0.0.1:" + std::to_string(price->Port()) : trialHost;
  settingsDir.Write("bexol-site.ini", "[site]\ntrial=" + trialHost + "\nprice=" + priceHost + "\n");
}

void TrialTest::OpenWindow() {
  context = std::make_unique<Context>(settingsDir.Path(),
                                      SecretKeyFiles{settingsDir.File("key/password.key"), settingsDir.File("machine-id")});
  context->LoadSiteSettings();
  // The clocks and the pause are replaced before start-up runs, so its waits are recorded too.
  context->SetClocks([this] { return steadyMs.load(); }, [this] { return Wall(); });
  context->SetPauseFunction([this](Desk& desk, int64_t amount, int unit) {
    pauses.push_back({amount, unit});
    // The clock moves before events run, so a handler nested in this pause already sees the time
    // after it: 7000 ms takes steadyMs from 1000000 to 1007000.
    steadyMs += amount * MillisecondsPerUnit(unit);
    desk.ProcessEvents();
    if (duringPause) duringPause(pauses.size());
  });
  window = std::make_unique<MainWindow>();
  InstallDestroyHandler(*context, *window, [](int) {});
  BindHandlers(*context, *window);
  RunCreationHandler(*context, *window);
}

void TrialTest::LogIn() {
  ASSERT_TRUE(shop);
  // Takes a session straight from the shop, without the login page. Needs StartShop and OpenWindow
  // first.
  context->Cookies().ReplaceWith(demoshop::testing::LogIn(*shop));
  window->SetEnabled("按钮1", false);
  window->SetEnabled("按钮3", true);
}

void TrialTest::Click(const char* name) {
  auto* button = window->findChild<QAbstractButton*>(Ui(name));
  ASSERT_TRUE(button) << name;
  // Runs the handler synchronously, so a long step returns here only when it ends; a disabled
  // button does nothing.
  button->click();
}

std::vector<std::string> TrialTest::LogLines() {
  std::vector<std::string> lines;
  for (std::string& line : Split(window->ControlText("编辑框4"), "\r\n")) lines.push_back(GbkToUtf8(line));
  return lines;
}

std::vector<std::string> TrialTest::Column(int column) {
  std::vector<std::string> texts;
  for (int r = 0; r < window->RowCount(); ++r) texts.push_back(GbkToUtf8(window->CellText(r, column)));
  return texts;
}

void TrialTest::AppendRows(const std::vector<TableRow>& rows) {
  std::vector<TableRow> gbk = rows;
  // Converts a copy, so the caller's rows stay UTF-8.
  for (TableRow& row : gbk) {
    for (std::string& cell : row) cell = Gbk(cell);
  }
  window->AppendRows(gbk);
}

TableRow Row(const std::string& id, const std::string& name, const std::string& units, const std::string& price) {
  TableRow row;
  row[1] = id;
  row[9] = id;
  row[5] = name;
  row[6] = units;
  row[8] = price;
  return row;
}

}  // namespace bexol::testing
