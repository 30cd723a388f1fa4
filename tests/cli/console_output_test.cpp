// What the console tells gets out whole or the command fails: writes that fail, a history
// that cannot be read, a digest its notify command did not take, outputs and command files
// that others could have planted, and shop text that could drive the terminal.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "cli/command_line.h"
#include "cli/digest_command.h"
#include "cli/notify_command.h"
#include "cli/printable_text.h"
#include "desk/control_names.h"
#include "history/history_store.h"
#include "support/memory_desk.h"
#include "text/convert.h"
#include "trial/day_budget.h"

namespace bexol::testing {
namespace {

// Runs the command-line program against a temporary home and checks three things: what it prints,
// its exit status and the files it leaves. The fixture seeds a profile's history through the real
// store with Record, may set the digest's state with WriteState, and then runs a command with
// RunCli, or with IntoFullDevice where output has to fail. State and history must be written
// before the command that reads them. The tests that don't use the fixture call the text, notify,
// limit and argument functions directly, over tables of cases.
constexpr const char* kEsc = "\x1b[2J\x1b]0;x\x07";  // clears the screen, sets the title
// UTF-8 for U+FFFD, which the tests expect in place of each control character.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Wall clock, not a steady one: the records and the digest's mark are both milliseconds since the
// epoch and have to be comparable.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ConsoleOutputTest : public CliTest {
 protected:
  // Puts the state folder inside the temporary home, so the digest's mark lands in
  // state/bexol/digest, the path that WriteState fills and the tests read back.
  std::vector<std::string> DigestEnvironment() const {
    std::vector<std::string> environment = Environment();
    environment.push_back("XDG_STATE_HOME=" + home.File("state"));
    return environment;
  }
  // Sets the mark from which `digest --since-last` counts, as decimal milliseconds. The folders
  // are made first because no digest may have run yet.
  void WriteState(const std::string& text) {
    std::filesystem::create_directories(home.File("state/bexol"));
    home.Write("state/bexol/digest", text);
  }
  // A history of the profile with one application named `name` and the given wins.
  void Record(const std::string& profile, const std::string& name, const std::vector<WonTrial>& wins = {}) {
    // The folder has to exist before the store is opened in it for writing.
    std::filesystem::create_directories(ProfileFolder(profile));
    history::OpenOutcome opened =
        history::HistoryStore::Open(history::HistoryPath(ProfileFolder(profile)), history::OpenMode::Write);
    // A failed ASSERT returns from this helper only, and the calling test goes on. It is also why
    // the helper returns void.
    ASSERT_TRUE(opened.store) << opened.error;
    ApplicationRecord a;
    a.activityId = "42";
    // The store holds GBK text while the source literals and the expected output are UTF-8, so
    // text is converted on its way in.
    a.name = Utf8ToGbk(name);
    // One second back, so the record lies before the command's own "now" and after any mark the
    // tests set.
    a.sentAtMs = NowMs() - 1000;
    a.verdict = HistoryVerdict::Success;
    // Every recorded message carries the escape sequences, so even a test with a clean name has
    // control characters in its history.
    a.message = Utf8ToGbk(std::string("申请成功") + kEsc);
    ASSERT_TRUE(opened.store->RecordApplication(0, a)) << opened.store->LastError();
    if (wins.empty()) return;
    int64_t reading = 0;
    // A reading is claimed first, and its number then ties the wins to it when it is finished.
    ASSERT_TRUE(opened.store->ClaimWinReading(NowMs(), 0, &reading));
    ASSERT_TRUE(opened.store->FinishWinReading(reading, true, wins, NowMs()));
  }
  // The command with its standard output on /dev/full; standard error into a file.
  CliResult IntoFullDevice(const std::vector<std::string>& arguments) {
    // `env` adds these variables to the ones the test process already has. Each word is wrapped in
    // single quotes for the shell, so no variable or argument may contain one.
    std::string line = "env";
    for (const std::string& v : DigestEnvironment()) line += " '" + v + "'";
    line += " '" + std::string(BEXOL_CLI_PROGRAM) + "'";
    for (const std::string& a : arguments) line += " '" + a + "'";
    // /dev/full accepts the open and fails writes with "no space left", so the command starts
    // normally and meets the error only when its output goes out.
    line += " >/dev/full 2>'" + home.File("full-err") + "'";
    const int status = std::system(line.c_str());
    // A command killed by a signal gives -1, which can't be mistaken for the status 1 the tests
    // expect. The output is empty because it went to the device.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", home.Read("full-err")};
  }
};

TEST_F(ConsoleOutputTest, AnOutputThatCannotBeWrittenFailsEveryCommand) {
  Record("default", "保温杯");
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"history"}, {"history", "--format", "json"}, {"stats"}, {"digest"}}) {
    SCOPED_TRACE(command[0]);
    const CliResult r = IntoFullDevice(command);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
  }
  // --since-last keeps its place when the digest did not get out.
  WriteState("1000");
  // The mark of 1000 is one second after the epoch, so the recorded application is news to this
  // digest. Were the mark moved despite the failed write, the next digest would skip it.
  EXPECT_EQ(IntoFullDevice({"digest", "--since-last"}).status, 1);
  EXPECT_EQ(home.Read("state/bexol/digest"), "1000");
}

TEST_F(ConsoleOutputTest, ADamagedHistoryIsSaidAndFailsEveryReader) {
  Record("good", "保温杯");
  std::filesystem::create_directories(ProfileFolder());
  // 5000 bytes without SQLite's file header, which makes SQLite answer "file is not a database"
  // instead of treating the file as new.
  home.Write("config/bexol/default/" + std::string(history::kHistoryFileName), std::string(5000, '\x7f'));
  for (const char* command : {"history", "stats"}) {
    SCOPED_TRACE(command);
    const CliResult r = RunCli({command}, Environment());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("cannot be read (file is not a database)"), std::string::npos) << r.err;
  }
  // Unlike history and stats, the digest covers several profiles: it reports the unreadable one in
  // its own text, still prints the good one, and exits with 1. No mark was written beforehand, so
  // the content found below comes from this run.
  const CliResult digest = RunCli({"digest", "--since-last"}, DigestEnvironment());
  EXPECT_EQ(digest.status, 1);
  EXPECT_NE(digest.out.find("profile default：记录无法读取（file is not a database）\n"), std::string::npos) << digest.out;
  EXPECT_NE(digest.out.find("profile good：申请 1：成功 1"), std::string::npos) << digest.out;
  EXPECT_FALSE(home.Read("state/bexol/digest").empty()) << "the rest was delivered";

  // A profile without a history yet has no records, and nothing is wrong.
  std::filesystem::create_directories(ProfileFolder("new"));
  const CliResult fresh = RunCli({"history", "--profile", "new"}, Environment());
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_NE(fresh.out.find("暂无记录"), std::string::npos) << fresh.out;
}

TEST_F(ConsoleOutputTest, ADigestItsCommandDidNotTakeIsToldAgainAndALongOneIsCapped) {
  // 1,900 wins: a message of some 150 KB, more than one variable of the environment may hold.
  std::vector<WonTrial> wins;
  // Each name contains "件 超长" exactly once, which lets the test count the wins that survive the
  // cap. The times step back one millisecond per win, so no two are equal, and the last is still
  // under three seconds old.
  for (int i = 0; i < 1900; ++i) {
    WonTrial w;
    w.activityId = std::to_string(100000 + i);
    w.name = Utf8ToGbk("第" + std::to_string(i) + "件 超长的商品名称用来填满消息的文字内容");
    w.firstSeenMs = NowMs() - 1000 - i;
    wins.push_back(w);
  }
  Record("a", "保温杯", wins);
  Record("b", "手环");
  // An hour back, so all the wins and both applications fall into the period.
  WriteState(std::to_string(NowMs() - 3600000));
  const std::string before = home.Read("state/bexol/digest");

  // The failing command comes first: the mark must stay as it was, or the second run would have
  // nothing left to tell.
  CliResult r = RunCli({"digest", "--since-last", "--notify-cmd", "exit 3"}, DigestEnvironment());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("failed with status 3"), std::string::npos) << r.err;
  EXPECT_EQ(home.Read("state/bexol/digest"), before);

  // Saves the variable and standard input to separate files, so the capped and the whole message
  // can be compared. `printf %s` adds no newline, which keeps the byte count exact.
  const std::string notify = "printf %s \"$BEXOL_DIGEST\" > " + home.File("variable") + "; cat > " + home.File("input");
  r = RunCli({"digest", "--since-last", "--notify-cmd", notify}, DigestEnvironment());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(home.Read("state/bexol/digest"), before);
  EXPECT_GT(r.out.size(), 100000u);
  EXPECT_EQ(home.Read("input"), r.out) << "the whole message on standard input";
  const std::string variable = home.Read("variable");
  EXPECT_LE(variable.size(), cli::kDigestVariableLimit);
  // The lower bound makes sure the cap drops no more than it has to; an empty or much shorter
  // variable would pass the upper bound alone.
  EXPECT_GT(variable.size(), cli::kDigestVariableLimit - 200);
  // A character cut in the middle of its bytes would not survive the trip through GBK and back.
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(variable)), variable) << "whole characters only";
  EXPECT_NE(variable.find("profile b：申请 1：成功 1\n"), std::string::npos) << "every profile's line stays";
  size_t named = 0;
  for (size_t at = variable.find("件 超长"); at != std::string::npos; at = variable.find("件 超长", at + 1)) ++named;
  EXPECT_GT(named, 100u);
  // Named and left-out wins must add up to 1900: with 1200 still named, the last line has to say
  // 700. That line has no "件 超长" in it, so it isn't counted itself.
  EXPECT_TRUE(variable.ends_with("…以及另外 " + std::to_string(1900 - named) + " 件\n")) << variable.substr(variable.size() - 200);
}

TEST_F(ConsoleOutputTest, HistoryOutputFollowsNoLinkPlantedInASharedFolder) {
  Record("default", "保温杯");
  const std::string shared = home.File("shared");
  std::filesystem::create_directory(shared);
  // Sticky and writable by everyone, the way /tmp is.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0) << "needs root: a folder of another user";
  const std::string victim = home.Write("victim", "mine\n");
  std::filesystem::create_symlink(victim, shared + "/out.csv");
  // Following the link would overwrite the victim file, so its content is checked as well as the
  // refusal.
  const CliResult r = RunCli({"history", "--format", "csv", "--output", shared + "/out.csv"}, Environment());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a link in a folder that others may write to"), std::string::npos) << r.err;
  EXPECT_EQ(home.Read("victim"), "mine\n");
  // The file itself is written.
  EXPECT_EQ(RunCli({"history", "--format", "csv", "--output", home.File("own.csv")}, Environment()).status, 0);
  EXPECT_NE(home.Read("own.csv").find(",42,"), std::string::npos);
}

TEST_F(ConsoleOutputTest, ShopTextReachesATerminalWithoutItsControlCharacters) {
  // C2 9B is U+009B, the one-character form of ESC [. "31m" stands in a literal of its own because
  // a hex escape takes every hex digit that follows, and would swallow the 3 and the 1.
  Record("default", std::string("保温杯") + kEsc + "\xC2\x9B" + "31m");
  CliResult r = RunCli({"history"}, Environment());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << r.out;
  // Only the control characters are replaced, one mark each for ESC, ESC and BEL. The printable
  // rest, such as "[2J", stays visible as plain text.
  EXPECT_NE(r.out.find(std::string("保温杯") + kReplacement + "[2J" + kReplacement + "]0;x" + kReplacement), std::string::npos);
  r = RunCli({"history", "--format", "csv"}, Environment());
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
  r = RunCli({"history", "--format", "json"}, Environment());
  // Parsing without exceptions: bad JSON gives a discarded value, which the array check then
  // reports along with the output.
  const nlohmann::json list = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << r.out;
  EXPECT_EQ(list[0]["message"], std::string("申请成功") + kEsc) << "JSON keeps the text, escaped";
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// The case with a zero byte passes its length, since a plain literal would end at the zero. A C1
// control takes two bytes in UTF-8 but yields a single mark.
TEST(PrintableText, EveryControlCharacterIsReplaced) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"保温杯 ¥59.00", "保温杯 ¥59.00"},
      {std::string("a\0b", 3), std::string("a") + kReplacement + "b"},
      {"\t\r\n", std::string(kReplacement) + kReplacement + kReplacement},
      {"\x1b[31m", std::string(kReplacement) + "[31m"},
      {"x\x7fy", std::string("x") + kReplacement + "y"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", std::string(kReplacement) + kReplacement + "\xC2\xA0"},  // C1 out, NBSP stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cli::PrintableText(c.in), c.out);
  }
  // GBK has no code for U+FFFD, so the GBK variant puts a question mark there.
  EXPECT_EQ(cli::PrintableGbk(Utf8ToGbk("杯\x1b[1m")), Utf8ToGbk("杯?[1m"));
}

// Both the file and its folder count: a private file can still be swapped by whoever may write to
// the folder. Each refused case breaks one condition and expects the warning to name it.
TEST(NotifyCommand, ACommandFileOthersCouldHaveWrittenIsNotUsed) {
  testsupport::TempDir home;
  const std::string folder = home.File("profile");
  const struct {
    const char* what;
    unsigned folderMode;
    unsigned fileMode;
    bool otherOwner;
    bool link;
    const char* refusal;  // nullptr: used
  } cases[] = {
      {"the user's own", 0700, 0600, false, false, nullptr},
      {"group-writable folder", 0770, 0600, false, false, "may be written by other users"},
      {"world-writable sticky folder", 01777, 0600, false, false, "may be written by other users"},
      {"readable by others", 0700, 0644, false, false, "mode 0600"},
      {"another user's file", 0700, 0600, true, false, "your own file"},
      {"a link", 0700, 0600, false, true, "it is a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from nothing each time, so no mode, owner or link carries over from the case before.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::string real = home.Write(c.link ? "elsewhere.ini" : "profile/bexol.ini", "[cli]\r\nnotify-cmd=echo hi\r\n");
    if (c.link) std::filesystem::create_symlink(real, folder + "/bexol.ini");
    // Modes are set explicitly because those given at creation depend on the umask.
    ASSERT_EQ(::chmod(real.c_str(), c.fileMode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    std::string warning;
    const std::string command = cli::ConfiguredNotifyCommand("", folder, folder + "/bexol.ini", &warning);
    if (!c.refusal) {
      EXPECT_EQ(command, "echo hi");
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_EQ(command, "");
      EXPECT_NE(warning.find("notify-cmd of " + folder + "/bexol.ini is not used"), std::string::npos) << warning;
      EXPECT_NE(warning.find(c.refusal), std::string::npos) << warning;
    }
  }
  // The notify file gets the same check: in a group-writable folder it is not used.
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
  // The file's own mode is 0600, so only the folder can be the reason for refusal. The ini path
  // names a file that was not made, which leaves the notify file as the source.
  const std::string notify = home.Write("profile/notify", "echo file\n");
  ASSERT_EQ(::chmod(notify.c_str(), 0600), 0);
  std::string warning;
  EXPECT_EQ(cli::ConfiguredNotifyCommand("", folder, home.File("none.ini"), &warning), "");
  EXPECT_NE(warning.find(notify + " is not used: its folder"), std::string::npos) << warning;
}

// Blanks around a number are dropped but not those inside it: "500 " gives 500, "5 0" is refused.
// An empty box means 300 without a word, while a refused one also falls back to 300 and logs why.
// 2147483647 is the largest int, so one more is the first value too big.
TEST(DailyLimit, TheBoxIsTrimmedAndWhatIsNoLimitIsRefusedAloud) {
  const struct {
    const char* box;
    int limit;
    bool refused;
  } cases[] = {
      {"", 300, false},          {"0", 0, false},         {"500 ", 500, false},          {" 12\t", 12, false},
      {"2147483647", 2147483647, false}, {"2147483648", 300, true}, {"99999999999", 300, true}, {"-5", 300, true},
      {"+5", 300, true},         {"abc", 300, true},      {"5 0", 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    testsupport::MemoryDesk desk;
    desk.SetControlText(controls::kDailyLimitBox, c.box);
    EXPECT_EQ(DailyLimitOf(desk), c.limit);
    EXPECT_EQ(desk.Log().find(Gbk("不是 0 到 2147483647 的整数")) != std::string::npos, c.refused) << GbkToUtf8(desk.Log());
    if (!c.refused) continue;
    // Reads the box a second time and then looks for the message again beyond its first
    // occurrence; finding none shows that the repeat stayed silent.
    EXPECT_EQ(DailyLimitOf(desk), 300);
    EXPECT_EQ(desk.Log().find(Gbk("每日限额"), desk.Log().find(Gbk("每日限额")) + 1), std::string::npos) << "said once";
  }
  for (const char* value : {"2147483648", "99999999999", "-1", "1e3"}) {
    SCOPED_TRACE(value);
    // On the command line the same bad values stop the run with status 64 instead of falling back
    // to 300.
    const cli::ParsedArguments parsed = cli::ParseArguments({"one-stop", "--daily-limit", value});
    EXPECT_EQ(parsed.exitCode, 64);
    EXPECT_NE(parsed.text.find("from 0 to 2147483647"), std::string::npos) << parsed.text;
  }
  const cli::ParsedArguments parsed = cli::ParseArguments({"one-stop", "--daily-limit", "2147483647"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->overrides.dailyLimit, "2147483647");
}

}  // namespace
}  // namespace bexol::testing
