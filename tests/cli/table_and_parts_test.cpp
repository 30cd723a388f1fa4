// The CSV that bexol-cli writes is the window's export of the same rows; the notify command
// and the desk's control names.
#include <gtest/gtest-spi.h>

#include <chrono>

#include "cli/cli_fixture.h"
#include "cli/notify_command.h"
#include "context/context.h"
#include "desk/table_csv.h"
#include "support/memory_desk.h"
#include "text/convert.h"
#include "trial/activity_collector.h"
#include "trial/session_start.h"

namespace bexol::testing {
namespace {

TEST_F(CliTest, CollectWritesTheWindowsCsvOfTheSameCollection) {
  demoshop::ShopOptions options;
  options.pages = 1;  // one page: the rows come in one order
  options.itemsPerPage = 20;
  StartShop(options);

  // The window's side: the shared start and collector over an in-memory desk, then its CSV writer.
  Context context(home.File("window"), SecretKeyFiles{home.File("window/key"), home.File("window/machine-id")});
  context.SetSiteFilePath(home.File("site.ini"));
  context.LoadSiteSettings();
  testsupport::MemoryDesk desk;
  SessionStartSteps steps;
  steps.fetchNotice = false;
  steps.loginPageLoads = 0;
  StartSession(context, desk, steps);
  CollectActivities(context, desk);
  ASSERT_GT(desk.Rows().size(), 5u);
  const std::string window = CsvText(desk.Rows());

  const CliResult gbk = Cli({"collect", "--encoding", "gbk"});
  ASSERT_EQ(gbk.status, 0) << gbk.err;
  EXPECT_EQ(gbk.out, window);
  const CliResult utf8 = Cli({"collect", "--output", home.File("table.csv")});
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_TRUE(utf8.out.empty());
  EXPECT_EQ(home.Read("table.csv"), GbkToUtf8(window));
}

TEST(NotifyCommand, ValuesReachTheCommandOnlyThroughItsEnvironment) {
  // A value that a shell would expand or split arrives as it is.
  const std::string value = "a b;$(touch x)`id`'\"";
  EXPECT_EQ(cli::RunNotifyCommand("test \"$BEXOL_SUMMARY\" = '" + std::string("a b;$(touch x)`id`'\\''\"") + "'",
                                  {{"BEXOL_SUMMARY", value}}),
            "");
  EXPECT_EQ(cli::RunNotifyCommand("exit 3", {}), "bexol-cli: the notify command failed with status 3");
  const auto start = std::chrono::steady_clock::now();
  const std::string slow = cli::RunNotifyCommand("sleep 20 & sleep 20", {}, 300);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(slow.find("longer than"), std::string::npos) << slow;
}

TEST(InMemoryDesk, AControlNameTheFormDoesNotHaveFailsTheTest) {
  testsupport::MemoryDesk desk;
  EXPECT_NONFATAL_FAILURE(desk.ControlText("编辑框99"), "does not have");
  EXPECT_NONFATAL_FAILURE(desk.SetEnabled("按钮 1", false), "does not have");
  desk.SetControlText("编辑框2", "x");
  EXPECT_EQ(desk.ControlText("编辑框2"), "x");
}

}  // namespace
}  // namespace bexol::testing
