// bexol-cli against the demo shop, every command a process of its own.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cli/cli_fixture.h"
#include "history/history_store.h"
#include "text/convert.h"

namespace bexol::testing {
namespace {

constexpr std::int64_t kCheapItem = 384120;  // the one row the default filters keep of the first two items

// The default filters leave one of the two items, so a plain run sends a single application; the
// request counts in the tests rely on that.
demoshop::ShopOptions TwoItems() {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 2;
  return options;
}

// Repeated applications for the same item are counted too, so a result of 1 also means that none
// was sent twice.
int ApplicationsFor(const demoshop::DemoShop& shop, const std::string& account, std::int64_t id) {
  int count = 0;
  for (const demoshop::Application& a : shop.ApplicationsOf(account)) count += a.activityId == id;
  return count;
}

// A file that cannot be opened reads as an empty string. The checks for absent text in the first
// test therefore come after one that shows the file is there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The login process has ended before the next command starts, so the session can reach it only
// through the files of the profile folder.
TEST_F(CliTest, LoginThenOneStopInANewProcessReusesTheStoredSession) {
  StartShop(TwoItems());
  LogIn();
  const std::string session = ProfileFolder() + "/session";
  struct stat st {};
  ASSERT_EQ(::stat(session.c_str(), &st), 0);
  // The mask drops the file type and leaves the permission bits: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(session).find("thor="), std::string::npos) << "the cookies are stored encrypted";
  EXPECT_NE(ReadFile(ProfileFolder() + "/bexol.ini").find("uid=demo"), std::string::npos);
  EXPECT_EQ(Cli({"status"}).status, 0);

  const std::string seen = home.File("notified");
  const CliResult r = Cli({"one-stop", "--follow-shop", "--notify-cmd", "env | grep ^BEXOL_ | sort > " + seen});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("APPLY_OK"), std::string::npos) << r.err;
  EXPECT_EQ(ApplicationsFor(*shop, "demo", kCheapItem), 1);
  // The shop's total over all items: together with the count above it shows that the filtered item
  // was not applied for.
  EXPECT_EQ(shop->ApplyRequests(), 1);
  EXPECT_NE(r.out.find("新申请 1"), std::string::npos) << r.out;
  const std::string environment = ReadFile(seen);
  // The newline pins the whole value: without it BEXOL_APPLIED=1 would also match
  // BEXOL_APPLIED=10.
  for (const char* line : {"BEXOL_APPLIED=1\n", "BEXOL_END=done\n", "BEXOL_PROFILE=default\n", "BEXOL_KEPT=1\n"}) {
    EXPECT_NE(environment.find(line), std::string::npos) << line << environment;
  }
  // The override of one run never reaches the settings.
  EXPECT_EQ(ReadFile(ProfileFolder() + "/bexol.ini").find("nu="), std::string::npos);
}

TEST_F(CliTest, NoOrBrokenSessionExitsTwoAndSendsNothing) {
  StartShop(TwoItems());
  const std::string seen = home.File("notified");
  CliResult r = Cli({"one-stop", "--notify-cmd", "env | grep ^BEXOL_END= > " + seen});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "bexol-cli: no stored session: log in first with bexol-cli login\n");
  // The notify command runs even when the run ends before it has begun.
  EXPECT_EQ(ReadFile(seen), "BEXOL_END=login\n");
  EXPECT_EQ(Cli({"status"}).status, 2);

  LogIn();
  const std::string path = ProfileFolder() + "/session";
  const std::string good = ReadFile(path);
  std::string tampered = good;
  // Swaps the middle character for 'A', or for 'B' where it is 'A' already, so the text differs in
  // every case and keeps its length.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  // One stored text is a real session with a character changed, the other is plain cookies that
  // were never encrypted. Both must lead to the same answer.
  for (const std::string& stored : {tampered, std::string("thor=abc; pin=demo\n")}) {
    home.Write("config/bexol/default/session", stored);
    for (const char* command : {"one-stop", "my-trials", "loop"}) {
      r = Cli({command});
      EXPECT_EQ(r.status, 2) << command << r.err;
      EXPECT_NE(r.err.find("log in again"), std::string::npos) << r.err;
    }
  }
  // The intact session goes back first, so that logout has a real one to remove.
  home.Write("config/bexol/default/session", good);
  EXPECT_EQ(Cli({"logout"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Cli({"one-stop"}).status, 2);
  EXPECT_EQ(shop->ApplyRequests(), 0);
}

TEST_F(CliTest, ASessionTheShopNoLongerKnowsEndsWithStatusTwo) {
  StartShop(TwoItems());
  LogIn();
  // Ends the old shop before the new one starts. Assigning over it would have both alive for a
  // while, set up with the same site file.
  shop.reset();
  StartShop(TwoItems());  // a shop of its own: the stored session means nothing to it
  EXPECT_EQ(Cli({"status"}).status, 2);
  const std::string seen = home.File("notified");
  // Appending with >> makes the comparison below fail if the command runs twice; with > the second
  // run would hide the first.
  CliResult r = Cli({"one-stop", "--notify-cmd", "env | grep ^BEXOL_END= >> " + seen});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(ReadFile(seen), "BEXOL_END=login\n");
  // my-trials too: the shop shows a refused session an empty trial list.
  for (const std::vector<std::string>& command : {std::vector<std::string>{"one-stop", "--dry-run"}, {"my-trials"}}) {
    r = Cli(command);
    EXPECT_EQ(r.status, 2) << command[0] << r.err;
    EXPECT_TRUE(r.out.empty()) << command[0] << r.out;
  }
  EXPECT_EQ(shop->ApplyRequests(), 0);
}

TEST_F(CliTest, DryRunWritesTheRowsItWouldApplyForAndSendsNone) {
  StartShop(TwoItems());
  LogIn();
  const CliResult r = Cli({"one-stop", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A row starts with its number and the item's id, here "1,384120,".
  EXPECT_TRUE(r.out.starts_with("1," + std::to_string(kCheapItem) + ",")) << r.out;
  // The single newline means one row and no heading line; the progress text goes to standard
  // error.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.err.find("检查商品完成"), std::string::npos) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 0);
}

TEST_F(CliTest, TwoProfilesRunSideBySideEachForItsOwnAccount) {
  demoshop::ShopOptions options = TwoItems();
  // Written as account:password, the pair that the second LogIn uses.
  options.extraLogins = {"second:pw-2"};
  StartShop(options);
  LogIn("a", "demo", "demo-pass");
  LogIn("b", "second", "pw-2");
  auto first = StartCli({"one-stop"}, "a");
  auto second = StartCli({"one-stop"}, "b");
  // Seeing this log line proves that the first run is under way, and so holds its profile, before
  // a third process asks for it.
  ASSERT_TRUE(first->WaitForError("加载分类数据", std::chrono::seconds(10)));
  // The same profile is never run twice at once; status only reads, and runs beside.
  const CliResult busy = Cli({"one-stop"}, "", "a");
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.err.find("in use"), std::string::npos) << busy.err;
  const CliResult status = Cli({"status"}, "", "a");
  EXPECT_EQ(status.status, 0) << status.err;
  const CliResult a = first->Wait();
  const CliResult b = second->Wait();
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  // Both accounts want the same item, so a session mixed up between the profiles would show as 2
  // and 0 here.
  EXPECT_EQ(ApplicationsFor(*shop, "demo", kCheapItem), 1);
  EXPECT_EQ(ApplicationsFor(*shop, "second", kCheapItem), 1);
}

TEST_F(CliTest, AStopSignalDuringThePauseEndsTheRunAtOnce) {
  StartShop(TwoItems());
  // 130 is the shell's 128 + 2 for SIGINT. It has to be the program's own exit status, since Wait
  // gives -1 for a process that dies of a signal.
  const struct {
    int signal;
    int status;
    const char* profile;
  } cases[] = {{SIGINT, 130, "int"}, {SIGTERM, 0, "term"}};
  // One shop serves both cases, so its request count runs on: 1 after the first, 2 after the
  // second.
  int sent = 0;
  for (const auto& c : cases) {
    // A profile for each case lets the second run start without a past application in its folder.
    LogIn(c.profile);
    // Both items pass these filters: the stop falls into the pause after the first application.
    auto run = StartCli({"one-stop", "--filter-words", "zzz", "--max-units", "100"}, c.profile);
    ASSERT_TRUE(run->WaitForError("APPLY_OK", std::chrono::seconds(20)));
    const auto start = std::chrono::steady_clock::now();
    run->Signal(c.signal);
    const CliResult r = run->Wait();
    // Two seconds is well below the 7000 ms gap that the next test reads from the log, so a run
    // that slept its pause out would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(shop->ApplyRequests(), ++sent) << "no application after the stop";
  }
}

// Killed with an application in flight and started again at once (as a service manager
// restarts a crashed unit): the new process's first application keeps the gap after the
// killed one's, and the application whose answer never came is in the history.
TEST_F(CliTest, ARunStartedRightAfterAKillKeepsTheGapAndKeepsTheApplicationInFlight) {
  demoshop::ShopOptions options = TwoItems();
  options.applyLatencyMs = 30000;  // the answer is still on its way when the kill comes
  StartShop(options);
  LogIn();
  const auto firstStart = std::chrono::steady_clock::now();
  auto first = StartCli({"one-stop"});
  // With the answer held back, the shop's own count tells when the request has arrived. The time
  // limit keeps a run that never applies from hanging the test; the assertion after the loop then
  // fails.
  while (shop->ApplyRequests() == 0 && std::chrono::steady_clock::now() - firstStart < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(shop->ApplyRequests(), 1);
  first->Signal(SIGKILL);
  // Waits until the killed process is gone, as the second run uses the same profile and would be
  // refused while it is in use.
  first->Wait();

  auto second = StartCli({"one-stop"});
  // The wait the second process decided on is in its log; it is stopped there rather
  // than let sleep the seven seconds out.
  const bool waits = second->WaitForError("毫秒后申请", std::chrono::seconds(30));
  // Taken after the log line was seen, so the span from firstStart is an upper bound for the age
  // the second process worked out.
  const auto decided = std::chrono::steady_clock::now();
  second->Signal(SIGTERM);
  const CliResult r = second->Wait();
  // Checked only now that the process has ended, so a failure prints its whole log.
  ASSERT_TRUE(waits) << r.err;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(r.err, found, std::regex("上次申请在 ([0-9]+) 毫秒前，等待 ([0-9]+) 毫秒后申请"))) << r.err;
  const long long ago = std::stoll(found[1]);
  const long long wait = std::stoll(found[2]);
  // An application 1200 ms ago, for example, leaves 5800 ms to wait: the two always make up the
  // whole gap.
  EXPECT_EQ(ago + wait, 7000);
  EXPECT_GT(wait, 0);
  // The time since the killed process's application is real: no more than the test saw pass.
  EXPECT_LE(ago, std::chrono::duration_cast<std::chrono::milliseconds>(decided - firstStart).count());
  EXPECT_EQ(shop->ApplyRequests(), 1) << "nothing sent within the gap";

  history::OpenOutcome opened =
      history::HistoryStore::Open(history::HistoryPath(ProfileFolder()), history::OpenMode::Read);
  ASSERT_TRUE(opened.store) << opened.error;
  const std::vector<history::StoredApplication> rows = opened.store->Applications({});
  // SIGKILL leaves a process no chance to write anything more, so this row must have been stored
  // before the answer was due. The second run added none.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].activityId, std::to_string(kCheapItem));
  EXPECT_EQ(rows[0].verdict, HistoryVerdict::NoAnswer);
  // No response came, so there is no HTTP status to keep and the field stays 0.
  EXPECT_EQ(rows[0].httpStatus, 0);
  EXPECT_EQ(Cli({"history"}).out.find("无回答") != std::string::npos, true);
}

TEST_F(CliTest, TheLoopReportsEveryPassAndEndsWithinTwoSecondsOfSigterm) {
  StartShop(TwoItems());
  LogIn();
  auto run = StartCli({"loop"});
  // This line announces the 50 minute wait, so the signal meets the loop between two passes and
  // not within one.
  ASSERT_TRUE(run->WaitForError("50分钟后再次申请", std::chrono::seconds(30)));
  const auto start = std::chrono::steady_clock::now();
  run->Signal(SIGTERM);
  const CliResult r = run->Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("本轮：采集 ")) << r.out;
}

TEST_F(CliTest, UsageErrorsExit64WithOneLine) {
  // These go through RunCli because Cli appends options of its own: the last case would then take
  // "--site-file" as its missing value. No shop runs, so the arguments must be refused without
  // one. A profile names a folder, and "../other" would lead out of its parent.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--profile", "x", "status"},
      {"apply"},
      {"login", "--password", "secret"},
      {"login", "--dry-run"},
      {"collect", "--categories", "0,12"},
      {"one-stop", "--max-units", "many"},
      {"one-stop", "--output", "x.csv"},
      {"coupons", "--encoding", "latin1"},
      {"status", "--profile", "../other"},
      {"status", "--profile"},
  };
  for (const auto& arguments : cases) {
    const CliResult r = RunCli(arguments, Environment());
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(arguments);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(RunCli({"--version"}, Environment()).status, 0);
  const CliResult help = RunCli({"loop", "--help"}, Environment());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--notify-cmd"), std::string::npos);
}

TEST(CliProgram, LinksNoQtLibrary) {
  // pclose as the deleter also waits for ldd to end, and it is not called when popen returned
  // null.
  std::unique_ptr<FILE, decltype(&::pclose)> ldd(::popen("ldd " BEXOL_CLI_PROGRAM, "r"), &::pclose);
  ASSERT_TRUE(ldd);
  std::string needed;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, ldd.get())) needed += buffer;
  // Finding libcurl shows that ldd did list the libraries; with empty output the check for Qt
  // below would hold without proving anything.
  EXPECT_NE(needed.find("libcurl"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("libQt"), std::string::npos) << needed;
}

}  // namespace
}  // namespace bexol::testing
