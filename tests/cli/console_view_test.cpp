// The history as a person reads it in the console: one way of counting for stats, status and
// digest, the shop's days and zone, aligned columns, read-only commands that make nothing,
// the digest's lost logins, and history's filters, marks and fields.
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "cli/command_line.h"
#include "cli/console_text.h"
#include "context/period_summary.h"
#include "history/history_store.h"
#include "text/convert.h"

namespace bexol::testing {
namespace {

// Seeds histories with known records, runs the console commands on them and compares what they
// print as text, JSON and CSV. The fixture's Store opens a profile's history, and Apply, Win and
// LostLogin write through it; tests keep the store in an inner block so it is closed before a
// command reads the file. Times are taken relative to now and expected in the shop's zone. The
// tests without the fixture check column layout, zone names and argument errors by direct calls.
constexpr int kShopZone = 8 * 3600;  // the site file's default

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ConsoleViewTest : public CliTest {
 protected:
  // The caller owns the store, and destroying it closes the history. Calling this and dropping the
  // result leaves a profile with an empty history. The check is an EXPECT because ASSERT can't be
  // used in a function that returns a value; if opening fails, the result is null.
  std::unique_ptr<history::HistoryStore> Store(const std::string& profile = "default") {
    std::filesystem::create_directories(ProfileFolder(profile));
    history::OpenOutcome opened =
        history::HistoryStore::Open(history::HistoryPath(ProfileFolder(profile)), history::OpenMode::Write);
    EXPECT_TRUE(opened.store) << opened.error;
    // The move is required: a member of a local object isn't moved implicitly, and a unique_ptr
    // can't be copied.
    return std::move(opened.store);
  }
  static void Apply(history::HistoryStore& store, const std::string& id, HistoryVerdict verdict, int64_t atMs,
                    const std::string& name = "保温杯") {
    ApplicationRecord a;
    a.activityId = id;
    a.name = Utf8ToGbk(name);
    // 5990 cents, read back below as ￥59.90 in the table, 59.90 in CSV and 59.9 in JSON.
    a.priceCents = 5990;
    a.units = 3;
    // Ends one day, 86400000 ms, after it was sent; the ends_at check repeats this sum.
    a.endsAtMs = atMs + 86400000;
    a.sentAtMs = atMs;
    a.httpStatus = 200;
    a.verdict = verdict;
    a.message = Gbk("答复");
    ASSERT_TRUE(store.RecordApplication(0, a)) << store.LastError();
  }
  // Writes a finished reading with a single win. The id has to match an application's for history
  // to mark that one as won.
  static void Win(history::HistoryStore& store, const std::string& id, int64_t atMs) {
    WonTrial w;
    w.activityId = id;
    w.name = Gbk("保温杯");
    w.firstSeenMs = atMs;
    int64_t reading = 0;
    ASSERT_TRUE(store.ClaimWinReading(atMs, 0, &reading));
    ASSERT_TRUE(store.FinishWinReading(reading, true, {w}, atMs));
  }
  // A pass that starts and ends at the same moment with the word "login", which the digest reports
  // as a lost login. BeginPass gives the number that EndPass needs.
  static void LostLogin(history::HistoryStore& store, int64_t atMs) {
    PassRecord pass;
    pass.startedAtMs = pass.endedAtMs = atMs;
    pass.endWord = "login";
    ASSERT_TRUE(store.EndPass(store.BeginPass(atMs), pass));
  }
  std::vector<std::string> DigestEnvironment() const {
    std::vector<std::string> environment = Environment();
    environment.push_back("XDG_STATE_HOME=" + home.File("state"));
    return environment;
  }
  // Uses the digest's environment for every command, so none can touch a state folder outside the
  // temporary home.
  CliResult Run(const std::vector<std::string>& arguments) { return RunCli(arguments, DigestEnvironment()); }
};

// Every verdict once, today in the shop's day: each command counts the same six parts.
TEST_F(ConsoleViewTest, StatsStatusAndDigestShowTheSameParts) {
  // Start of the shop's day in epoch milliseconds: shift to the shop's clock, cut to whole days,
  // shift back. For 1797525000000, which is 00:30 in the shop, the sum is 1797553800000, cut to
  // 1797552000000, and the result 1797523200000 lies 30 minutes earlier, at the shop's midnight.
  const int64_t today = (NowMs() + kShopZone * 1000LL) / 86400000 * 86400000 - kShopZone * 1000LL;
  // An hour ago, but never before today began; otherwise a run shortly after the shop's midnight
  // would put the records into yesterday.
  const int64_t at = std::max(today, NowMs() - 3600000);
  {
    auto store = Store();
    int id = 1;
    // The id serves as the time offset too: part n is sent at at + n. The cap is the fourth part,
    // which is why its time is expected at at + 4 below.
    for (const SummaryPart& part : SummaryParts()) {
      Apply(*store, std::to_string(id), part.verdict, at + id);
      ++id;
    }
    Win(*store, "1", at + 100);
  }
  const std::string line = "申请 6：成功 1，拒绝 1，受限 1，上限 1，未登录 1，无回答 1";

  CliResult r = Run({"stats", "--days", "1", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json days = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(days.is_array() && days.size() == 1u) << r.out;
  int parts = 0;
  for (const SummaryPart& part : SummaryParts()) {
    EXPECT_EQ(days[0][part.key], 1) << part.key;
    parts += days[0][part.key].get<int>();
  }
  // The total must equal the sum of the parts, so no verdict is counted twice or left out.
  EXPECT_EQ(days[0]["sent"], parts);
  EXPECT_EQ(days[0]["wins"], 1);
  EXPECT_EQ(days[0]["cap_met_at"], ShopTimeIso(at + 4, kShopZone)) << "the cap's time in the shop's zone";

  r = Run({"stats", "--days", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("日期"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(ShopTimeText(at + 4, kShopZone, "%H:%M")), std::string::npos) << r.out;
  StartShop();  // status asks the shop about the session after its history lines
  r = Cli({"status"});
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  // One success counts against 300, the limit that applies when none is set.
  EXPECT_NE(r.out.find("今日成功  1 / 300"), std::string::npos) << r.out;
  r = Run({"digest"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("中选 1：保温杯"), std::string::npos) << r.out;
}

// Widths are in terminal cells, where a Chinese character or the full-width ￥ takes two: "￥59" is
// 2 + 1 + 1 = 4.
TEST(ConsoleText, ColumnsAlignByTerminalCells) {
  EXPECT_EQ(cli::DisplayWidth("abc"), 3);
  EXPECT_EQ(cli::DisplayWidth("保温杯"), 6);
  EXPECT_EQ(cli::DisplayWidth("￥59"), 4);
  EXPECT_EQ(cli::DisplayWidth("e\xCC\x81"), 1);  // a combining accent takes no cell
  EXPECT_EQ(cli::PadRight("杯", 4), "杯  ");
  EXPECT_EQ(cli::PadLeft("7", 3), "  7");
  // The text needs 10 cells. Three characters take 6 and the ellipsis the seventh, so the result
  // fills the width exactly.
  EXPECT_EQ(cli::FitWidth("保温杯加长", 7), "保温杯…");
  // The flags right-align the second column. The first is 6 cells wide, from "保温杯", and two blanks
  // separate the columns: "商品" gets 2 + 2 blanks, and "cup" gets 3 + 2 and one more to push the 3
  // to the right.
  const std::string table = cli::AlignedTable({{"商品", "数"}, {"保温杯", "12"}, {"cup", "3"}}, {false, true});
  EXPECT_EQ(table, "商品    数\n保温杯  12\ncup      3\n");
  EXPECT_EQ(ZoneName(8 * 3600), "UTC+8");
  // A negative zone with a half hour: the sign belongs to the whole offset and must not show up
  // again in the minutes.
  EXPECT_EQ(ZoneName(-(5 * 3600 + 1800)), "UTC-5:30");
  // 2026-12-17 16:30 UTC is past midnight in the shop's zone.
  EXPECT_EQ(ShopTimeText(1797525000000, kShopZone, "%Y-%m-%d %H:%M"), "2026-12-18 00:30");
}

TEST_F(ConsoleViewTest, ReadOnlyCommandsOnAMissingProfileMakeNothing) {
  const std::string missing = home.File("nowhere");
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"history", "--profile", "nosuch"}, {"stats", "--profile", "nosuch"}, {"status", "--profile", "nosuch"},
           {"wins", "--profile", "nosuch"}, {"history", "--config-dir", missing}}) {
    SCOPED_TRACE(command[0] + " " + command[2]);
    const CliResult r = Run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("没有这个配置："), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Looking at a profile must not create it, or a mistyped name would turn into an empty profile
  // that later runs accept.
  EXPECT_FALSE(std::filesystem::exists(ProfileFolder("nosuch")));
  EXPECT_FALSE(std::filesystem::exists(missing));
  // An existing profile without a history says so.
  std::filesystem::create_directories(ProfileFolder("empty"));
  const CliResult r = Run({"history", "--profile", "empty"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("暂无记录"), std::string::npos) << r.out;
}

// Covers options that don't exist, an option that belongs to another command, and numbers outside
// their range. Each gives no options, status 64 and a message naming the option.
TEST(ConsoleCommandLine, UnknownOptionsAndNumbersOutOfRangeAreSaid) {
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"history", "--dayz", "3"}, "unknown option: --dayz"},
      {{"stats", "-x"}, "unknown option: -x"},
      {{"history", "--account", "a"}, "--account is not an option of history"},
      {{"history", "--days", "0"}, "--days takes a whole number from 1 to 36500"},
      {{"stats", "--days", "99999"}, "--days takes a whole number from 1 to 36500"},
      {{"digest", "--hours", "-2"}, "--hours takes a whole number from 1 to 876000"},
      {{"history", "--limit", "0"}, "--limit takes a whole number from 1 to 1000000000"},
      {{"history", "--verdict", "ok"}, "--verdict takes success, refused, throttled, cap, login, no-answer or won"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const cli::ParsedArguments parsed = cli::ParseArguments(c.arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exitCode, 64);
    EXPECT_NE(parsed.text.find(c.said), std::string::npos) << parsed.text;
  }
  const cli::ParsedArguments good = cli::ParseArguments({"history", "--verdict", "no-answer", "--limit", "5"});
  ASSERT_TRUE(good.options) << good.text;
  EXPECT_EQ(good.options->limit, 5);
}

TEST_F(ConsoleViewTest, TheDigestSaysALostLoginOnceAndOnlyUntilALogin) {
  const int64_t now = NowMs();
  {
    auto mended = Store("a");  // lost, then logged in again
    LostLogin(*mended, now - 5000);
    // The login is newer than the loss, so profile a needs no notice. With no application either,
    // it is listed among the inactive ones.
    ASSERT_TRUE(mended->RecordLogin(now - 1000, Gbk("甲"), "console"));
    auto lost = Store("b");  // the application and its pass both say so: told once
    Apply(*lost, "7", HistoryVerdict::Success, now - 9000);
    Apply(*lost, "8", HistoryVerdict::NotLoggedIn, now - 6000);
    LostLogin(*lost, now - 5000);
    // This login is older than the loss and so doesn't cancel it, but it still supplies the
    // account name the digest prints.
    ASSERT_TRUE(lost->RecordLogin(now - 60000, Gbk("乙"), "window"));
    Store("c");
    Store("d");
  }
  home.Write("state/bexol/digest", std::to_string(now - 3600000));
  const CliResult r = Run({"digest", "--since-last"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Counted over the whole output, so this rules out both a second notice for b and any notice for
  // a.
  EXPECT_EQ(Count(r.out, "需要重新登录"), 1u) << r.out;
  EXPECT_NE(r.out.find("账号 乙（profile b）：需要重新登录；申请 2：成功 1，未登录 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("无活动：a，c，d\n"), std::string::npos) << r.out;
}

TEST_F(ConsoleViewTest, HistoryFiltersLimitsAndMarksTheWon) {
  const int64_t now = NowMs();
  {
    auto store = Store();
    // Sent a second apart, so newest first is 4, 3, 2, 1 and the row positions used below are
    // definite.
    Apply(*store, "1", HistoryVerdict::Success, now - 5000, "保温杯");
    Apply(*store, "2", HistoryVerdict::Refused, now - 4000, "小米手环");
    Apply(*store, "3", HistoryVerdict::Success, now - 3000, "台灯");
    Apply(*store, "4", HistoryVerdict::NoAnswer, now - 2000, "雨伞");
    Win(*store, "1", now - 1000);
  }
  CliResult r = Run({"history", "--verdict", "won"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("成功 中选"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("￥59.90"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("台灯"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("时间"), std::string::npos) << "a header line";

  // The limit applies after the filter: the newest record of all is 4, without an answer, but the
  // newest success is 3.
  r = Run({"history", "--verdict", "success", "--limit", "1", "--format", "json"});
  nlohmann::json rows = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(rows.is_array() && rows.size() == 1u) << r.out;
  EXPECT_EQ(rows[0]["id"], "3") << "the newest";
  EXPECT_EQ(rows[0]["won"], false);

  // The file sets only the trial host. The links must follow it, port included, while the zone
  // keeps its default, as the ends_at check shows.
  const std::string site = home.Write("site.ini", "[site]\ntrial=try.test:8080\n");
  r = Run({"history", "--format", "json", "--site-file", site});
  rows = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(rows.is_array() && rows.size() == 4u) << r.out;
  // The last of four rows is the oldest, the application with id 1 that was won.
  const nlohmann::json& won = rows[3];
  EXPECT_EQ(won["won"], true);
  EXPECT_EQ(won["units"], 3);
  EXPECT_EQ(won["price"], 59.9);
  EXPECT_EQ(won["ends_at"], ShopTimeIso(now - 5000 + 86400000, kShopZone));
  EXPECT_EQ(won["url"], "http://try.test:8080/1.html");
  EXPECT_EQ(rows[0]["verdict"], "no-answer");

  r = Run({"history", "--format", "csv", "--encoding", "gbk", "--verdict", "won"});
  // The output was asked for in GBK, so it is turned back into UTF-8 before it is compared with
  // the literals.
  const std::string csv = GbkToUtf8(r.out);
  EXPECT_TRUE(csv.starts_with("time,sent_at_ms,id,name,price,units,ends_at,verdict,won,http_status,message,url\r\n"))
      << csv;
  EXPECT_NE(csv.find(",1,保温杯,59.90,3,"), std::string::npos) << csv;
  // CSV writes the won mark as 1 where JSON has true; the 200 after it is the HTTP status.
  EXPECT_NE(csv.find(",success,1,200,答复,"), std::string::npos) << csv;
}

}  // namespace
}  // namespace bexol::testing
