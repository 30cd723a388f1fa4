// Wins across bexol-cli processes against the demo shop: read from the user's trial list at
// the end of a pass, told once whichever process comes next, the list read at most once in
// three hours, and the reading stopped at the first page of long-ended trials.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "cli/cli_fixture.h"
#include "history/history_store.h"

namespace bexol::testing {
namespace {

// Overrides that keep both rows of a two-item page.
const std::vector<std::string> kKeepBoth = {"--filter-words", "zzz", "--max-units", "1000000", "--min-price", "-5"};

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST_F(CliTest, AWinIsToldOnceAcrossProcessesAndTheListIsReadAtMostOnceInThreeHours) {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 2;
  options.winEvery = 1;  // both applications are won
  StartShop(options);
  LogIn();
  const std::string seen = home.File("notified");
  const std::string notify = "printf '%s|%s|%s' \"$BEXOL_NEW_WINS\" \"$BEXOL_WINS\" \"$BEXOL_WIN_URLS\" > " + seen;
  CliResult r = Cli(With({"one-stop", "--notify-cmd", notify}, kKeepBoth));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(shop->ApplyRequests(), 2);
  EXPECT_NE(r.out.find("，中选 2，结束：全部完成"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("中选 2 件："), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" — 请在试用页面领取"), std::string::npos) << r.err;
  const std::string environment = ReadFile(seen);
  EXPECT_EQ(environment.rfind("2|", 0), 0u) << environment;
  for (const demoshop::Application& a : shop->ApplicationsOf("demo")) {
    if (!a.won) continue;
    const std::string page = "/" + std::to_string(a.activityId) + ".html";
    EXPECT_EQ(Occurrences(r.out, page), 1u) << r.out;
    EXPECT_EQ(Occurrences(environment, page), 1u) << environment;
  }
  // 25 trials of three pages: two open ones and the ended ones newest first. The reading
  // ends at the first page whose trials all ended more than 7 days ago.
  const std::vector<int> pages = shop->MyTrialPages();
  ASSERT_FALSE(pages.empty());
  EXPECT_LT(pages.size(), 3u);
  EXPECT_EQ(pages.front(), 1);

  // The next process, within three hours: no reading, nothing told again.
  r = Cli(With({"one-stop", "--notify-cmd", notify}, kKeepBoth));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shop->MyTrialPages(), pages) << "read once in three hours";
  EXPECT_EQ(r.out.find("中选"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("中选 "), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(seen), "0||");

  // Listed, newest first, from the history alone (no lock, no request).
  const int requests = shop->TrialRequests();
  const CliResult listed = Cli({"wins", "--format", "csv"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind("first_seen,id,name,price,url,claim_by,claimed\r\n", 0), 0u) << listed.out;
  EXPECT_EQ(Occurrences(listed.out, ".html"), 2u) << listed.out;
  EXPECT_EQ(shop->TrialRequests(), requests);

  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(ProfileFolder()), history::OpenMode::Read);
  ASSERT_TRUE(opened.store) << opened.error;
  const std::vector<WonTrial> wins = opened.store->Wins(std::nullopt);
  ASSERT_EQ(wins.size(), 2u);
  for (const WonTrial& win : wins) EXPECT_TRUE(win.toldAtMs.has_value());
}

// The exit status of a run whose standard output is `path` (standard error goes nowhere).
int StatusWithOutputTo(const std::string& path, std::vector<std::string> arguments, const std::vector<std::string>& extra) {
  arguments.insert(arguments.begin(), BEXOL_CLI_PROGRAM);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t UntoldWins(const std::string& folder) {
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(folder), history::OpenMode::Read);
  if (!opened.store) return 0;
  size_t untold = 0;
  for (const WonTrial& win : opened.store->Wins(std::nullopt)) untold += !win.toldAtMs;
  return untold;
}

TEST_F(CliTest, WinsAreToldOnlyOnceTheOutputAndTheNotifyCommandTookThem) {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 2;
  options.winEvery = 1;
  StartShop(options);
  LogIn();
  // The notify command fails: the wins stay untold.
  CliResult r = Cli(With({"one-stop", "--notify-cmd", "exit 3"}, kKeepBoth));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the notify command failed with status 3"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("，中选 2，"), std::string::npos) << r.out;
  EXPECT_EQ(UntoldWins(ProfileFolder()), 2u);

  // A full disk on standard output: status 1, still untold; the list alone fails the same way.
  EXPECT_EQ(StatusWithOutputTo("/dev/full", {"wins", "--refresh", "--site-file", home.File("site.ini")}, Environment()), 1);
  EXPECT_EQ(StatusWithOutputTo("/dev/full", {"wins", "--site-file", home.File("site.ini")}, Environment()), 1);
  EXPECT_EQ(UntoldWins(ProfileFolder()), 2u);
  const std::vector<int> pages = shop->MyTrialPages();

  // The next run tells them, without reading the list again within three hours.
  const std::string seen = home.File("notified");
  r = Cli(With({"one-stop", "--notify-cmd", "printf '%s' \"$BEXOL_NEW_WINS\" > " + seen}, kKeepBoth));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(seen), "2");
  EXPECT_EQ(Occurrences(r.out, ".html"), 2u) << r.out;
  EXPECT_EQ(UntoldWins(ProfileFolder()), 0u);
  EXPECT_EQ(shop->MyTrialPages(), pages);
  r = Cli({"wins", "--refresh"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("中选 "), std::string::npos) << "told once";
}

TEST_F(CliTest, WinsRefreshReadsWhenAskedAndTheListTellsClaimsDeadlinesAndWhenItWasRead) {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 2;
  options.winEvery = 1;  // the first win says 请于 7 日内领取, the second 已领取
  StartShop(options);
  LogIn();
  CliResult r = Cli(With({"one-stop"}, kKeepBoth));
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t read = shop->MyTrialPages().size();
  ASSERT_GT(read, 0u);
  // An application another front end recorded before its name was known.
  std::string wonId;
  for (const demoshop::Application& a : shop->ApplicationsOf("demo")) {
    if (a.won) wonId = std::to_string(a.activityId);
  }
  ASSERT_FALSE(wonId.empty());
  {
    history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(ProfileFolder()), history::OpenMode::Write);
    ASSERT_TRUE(opened.store) << opened.error;
    ApplicationRecord nameless;
    nameless.activityId = wonId;
    nameless.sentAtMs = 1000;
    ASSERT_TRUE(opened.store->RecordApplication(0, nameless));
  }

  // Within the three hours of the passes, a person asking reads the list all the same.
  r = Cli({"wins", "--refresh"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(shop->MyTrialPages().size(), read);
  EXPECT_NE(r.out.find("中选列表上次读取："), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("发现时间"), std::string::npos) << r.out;
  EXPECT_EQ(Occurrences(r.out, "已领取"), 1u) << r.out;
  EXPECT_EQ(Occurrences(r.out, " 前领取"), 1u) << r.out;
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(ProfileFolder()), history::OpenMode::Read);
  ASSERT_TRUE(opened.store) << opened.error;
  for (const history::StoredApplication& a : opened.store->Applications({})) {
    if (a.activityId == wonId) {
      EXPECT_FALSE(a.name.empty()) << "named by the reading";
    }
  }
  EXPECT_EQ(opened.store->UnclaimedWins(0).size(), 1u);

  // Without --site-file the installed or the profile's site file gives the pages their host.
  home.Write("config/bexol/default/bexol-site.ini", ReadFile(home.File("site.ini")));
  const CliResult listed = RunCli({"wins", "--profile", "default"}, Environment(), "");
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.find(":///"), std::string::npos) << listed.out;
  EXPECT_EQ(Occurrences(listed.out, "://127.0.0.1:"), 2u) << listed.out;
}

TEST_F(CliTest, TheDigestOfTwoProfilesIsOneMessageAndOneRunOfTheCommand) {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 2;
  options.winEvery = 1;
  StartShop(options);
  LogIn("a");
  LogIn("b");
  CliResult r = Cli(With({"one-stop"}, kKeepBoth), "", "a");
  ASSERT_EQ(r.status, 0) << r.err;
  {
    // The last pass of b ended without a valid login, after its login.
    history::OpenOutcome b = history::HistoryStore::Open(history::HistoryPath(ProfileFolder("b")), history::OpenMode::Write);
    ASSERT_TRUE(b.store) << b.error;
    PassRecord pass;
    pass.startedAtMs = pass.endedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count();
    pass.endWord = "login";
    ASSERT_TRUE(b.store->EndPass(0, pass));
  }
  std::vector<std::string> environment = Environment();
  environment.push_back("XDG_STATE_HOME=" + home.File("state"));
  const std::string runs = home.File("runs");
  const std::string notify = "printf '%s|%s|%s\\n' \"$BEXOL_DIGEST_SENT\" \"$BEXOL_DIGEST_WINS\" \"$BEXOL_DIGEST\" >> " + runs;
  r = RunCli({"digest", "--since-last", "--notify-cmd", notify}, environment);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("账号 demo（profile a）：申请 2：成功 2；中选 2："), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("账号 demo（profile b）：需要重新登录\n"), std::string::npos) << r.out;
  const std::string told = ReadFile(runs);
  EXPECT_EQ(told.rfind("2|2|bexol 汇总", 0), 0u) << told;
  EXPECT_EQ(Occurrences(told, "bexol 汇总"), 1u) << "one run of the command";
  EXPECT_FALSE(ReadFile(home.File("state/bexol/digest")).empty());

  EXPECT_NE(r.out.find("；待领取 1 件\n"), std::string::npos) << "the demo shop shows one of the two claimed: " << r.out;

  // The next digest starts where this one ended; the win not claimed yet is said again.
  r = RunCli({"digest", "--since-last"}, environment);
  EXPECT_NE(r.out.find("账号 demo（profile a）：待领取 1 件\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("无活动：a"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bexol::testing
