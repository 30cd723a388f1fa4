// The application history across bexol-cli processes against the demo shop: the cap met
// and the daily limit hold for later processes, known rows cost no requests, a history that
// cannot be written or is damaged never stops a pass, and the read-only commands.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "history/history_store.h"
#include "trial/apply_pacing.h"

namespace bexol::testing {
namespace {

constexpr std::int64_t kCheapItem = 384120;  // the one row the default filters keep of the first two items
// Overrides that keep both rows of a two-item page.
const std::vector<std::string> kKeepBoth = {"--filter-words", "zzz", "--max-units", "1000000", "--min-price", "-5"};

demoshop::ShopOptions TwoItems() {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 2;
  return options;
}

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

class HistoryCliTest : public CliTest {
 protected:
  std::string HistoryFile() const { return history::HistoryPath(ProfileFolder()); }
  // Every command runs as if the folder's last application went out long ago, so no
  // process waits out the seven seconds after the one before (cli_test holds that wait).
  CliResult Cli(std::vector<std::string> arguments, const std::string& input = "",
                const std::string& profile = "default") {
    if (std::filesystem::is_directory(ProfileFolder(profile))) {
      home.Write("config/bexol/" + profile + "/" + kLastApplicationFileName, "1\n");
    }
    return CliTest::Cli(std::move(arguments), input, profile);
  }
};

TEST_F(HistoryCliTest, OnceTheShopSaidCapALaterProcessSendsNothingThatDay) {
  demoshop::ShopOptions options = TwoItems();
  options.dailyCap = 1;
  StartShop(options);
  LogIn();
  CliResult r = Cli({"one-stop"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 1);
  shop->ReplaceGoods(7);  // new rows, so the next pass has one to apply for
  r = Cli({"one-stop"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 2);
  EXPECT_NE(r.out.find("结束：今日已达上限"), std::string::npos) << r.out;

  const int before = shop->TrialRequests();
  r = Cli({"one-stop"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->TrialRequests(), before) << "not one request to the trial site";
  EXPECT_NE(r.err.find(" 记录），明日再试"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("结束：今日已达上限"), std::string::npos) << r.out;

  const CliResult status = Cli({"status"});
  EXPECT_NE(status.out.find("今日成功  1 / 300"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find(" 已达"), std::string::npos) << "the shop's cap met: " << status.out;
  EXPECT_NE(status.out.find("上次运行"), std::string::npos) << status.out;
}

TEST_F(HistoryCliTest, TheDailyLimitCountsEveryProcessOfTheDay) {
  StartShop(TwoItems());
  LogIn();
  CliResult r = Cli({"one-stop", "--daily-limit", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 1);
  shop->ReplaceGoods(7);
  r = Cli(With({"one-stop", "--daily-limit", "2"}, kKeepBoth));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 2) << "one more success reaches the limit; the second row waits";
  EXPECT_NE(r.err.find("今日余额 1，待申请 2：先申请 24 小时内结束的 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("今日已申请 2，已到每日限额"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("新申请 1，失败 0，结束：今日已达上限"), std::string::npos) << r.out;

  r = Cli(With({"one-stop", "--daily-limit", "2"}, kKeepBoth));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 2);
  EXPECT_NE(r.out.find("采集 0，筛后 0，已申请 0，新申请 0，失败 0，结束：今日已达上限"), std::string::npos) << r.out;
  // A higher limit lets the next process go on.
  r = Cli(With({"one-stop", "--daily-limit", "3"}, kKeepBoth));
  EXPECT_EQ(shop->ApplyRequests(), 3) << r.err;
}

TEST_F(HistoryCliTest, KnownRowsAreMarkedOrSkippedWithoutRequests) {
  demoshop::ShopOptions options = TwoItems();
  options.membersOnlyEvery = 384177;  // the other row of the page is for members only
  StartShop(options);
  LogIn();
  int before = shop->TrialRequests();
  CliResult r = Cli({"one-stop"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first pass also read the trial list for wins; the next reading is hours away.
  const int firstPass = shop->TrialRequests() - before - static_cast<int>(shop->MyTrialPages().size());
  EXPECT_EQ(shop->ApplyRequests(), 1);

  before = shop->TrialRequests();
  r = Cli({"one-stop"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 1);
  EXPECT_EQ(shop->TrialRequests() - before, firstPass - 2) << "neither the check nor the application went out";
  EXPECT_NE(r.out.find("已申请 1，新申请 0"), std::string::npos) << r.out;

  // The other row: refused as members-only once, skipped after.
  r = Cli(With({"one-stop"}, kKeepBoth));
  EXPECT_EQ(shop->ApplyRequests(), 2) << r.err;
  EXPECT_NE(r.err.find("仅限会员"), std::string::npos) << r.err;
  r = Cli(With({"one-stop"}, kKeepBoth));
  EXPECT_EQ(shop->ApplyRequests(), 2) << r.err;
  EXPECT_NE(r.err.find("跳过以前被拒：1"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("已申请 1，跳过 1，新申请 0"), std::string::npos) << r.out;
  // Turned off, the known rows are checked and the refused one is tried again.
  r = Cli(With({"one-stop", "--no-skip-known"}, kKeepBoth));
  EXPECT_EQ(shop->ApplyRequests(), 3) << r.err;
}

TEST_F(HistoryCliTest, AHistoryThatCannotBeWrittenOrIsDamagedNeverStopsThePass) {
  StartShop(TwoItems());
  LogIn("a");
  LogIn("b");
  const std::string unwritable = history::HistoryPath(ProfileFolder("a"));
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(unwritable + suffix);  // the login's
  std::filesystem::create_directory(unwritable);  // no process can open this as the file
  CliResult r = Cli({"one-stop"}, "", "a");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 1);
  EXPECT_NE(r.out.find("新申请 1"), std::string::npos) << r.out;
  size_t lines = 0;
  for (size_t at = r.err.find("记录失败："); at != std::string::npos; at = r.err.find("记录失败：", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << r.err;

  const std::string damaged = history::HistoryPath(ProfileFolder("b"));
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(damaged + suffix);
  home.Write("config/bexol/b/" + std::string(history::kHistoryFileName), std::string(5000, '\x7f'));
  r = Cli({"one-stop"}, "", "b");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 2);
  EXPECT_NE(r.err.find("申请记录文件已损坏，已改名为 "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("记录失败："), std::string::npos) << r.err;
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ProfileFolder("b"))) {
    aside += entry.path().filename().string().starts_with(std::string(history::kHistoryFileName) + ".damaged-");
  }
  EXPECT_EQ(aside, 1);
  EXPECT_NE(Cli({"history", "--format", "csv"}, "", "b").out.find(",success,"), std::string::npos) << "the new file records";
}

TEST_F(HistoryCliTest, HistoryStatsAndStatusReadWhatThePassesWrote) {
  StartShop(TwoItems());
  LogIn();
  CliResult r = Cli({"stats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("暂无记录"), std::string::npos) << "no history yet: " << r.out;
  ASSERT_EQ(Cli({"one-stop"}).status, 0);

  r = Cli({"history", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("time,sent_at_ms,id,name,price,units,ends_at,verdict,won,http_status,message,url\r\n"))
      << r.out;
  EXPECT_NE(r.out.find("," + std::to_string(kCheapItem) + ","), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",success,"), std::string::npos) << r.out;

  r = Cli({"history", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json list = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << r.out;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], std::to_string(kCheapItem));
  EXPECT_EQ(list[0]["verdict"], "success");

  r = Cli({"history"});
  EXPECT_NE(r.out.find("成功"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("申请成功"), std::string::npos) << r.out;

  r = Cli({"stats", "--days", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The header, three days (today first) and the sum, aligned; the zone line when it is not the local one.
  const size_t header = r.out.find("日期        申请  成功  拒绝  受限  上限  未登录  无回答  中选  上限时间  运行\n");
  ASSERT_NE(header, std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin() + static_cast<long>(header), r.out.end(), '\n'), 5) << r.out;
  EXPECT_NE(r.out.find("     1     1     0     0     0       0       0     "), std::string::npos) << r.out;
  r = Cli({"stats", "--format", "csv", "--days", "1"});
  EXPECT_TRUE(r.out.starts_with("date,sent,success,refused,throttled,cap,login,no-answer,wins,cap_met_at,passes\r\n"))
      << r.out;
  EXPECT_NE(r.out.find(",1,1,0,0,0,0,0,"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bexol::testing
