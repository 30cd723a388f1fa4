// bexol-cli when things go wrong: a stop at a prompt or during a dry run, a shop that cannot
// be reached, an output that cannot be written; and what it hands to others (the notify
// command's descriptors, the stored password, a folder given with --config-dir).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "cli/cli_fixture.h"

extern char** environ;

namespace bexol::testing {
namespace {

using std::chrono::steady_clock;

demoshop::ShopOptions TwoItems() {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 2;
  return options;
}

// The program's arguments and environment as exec wants them, made before a fork.
struct ExecArguments {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;
  ExecArguments(const std::vector<std::string>& arguments, const std::vector<std::string>& extra) {
    args.push_back(BEXOL_CLI_PROGRAM);
    args.insert(args.end(), arguments.begin(), arguments.end());
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// The exit status of a run whose standard output is `path`.
int StatusWithOutputTo(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
  ExecArguments exec(arguments, environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, exec.argv[0], &actions, nullptr, exec.argv.data(), exec.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CliTest, CtrlCAtThePasswordPromptEndsAtOnceWith130AndTheEchoBack) {
  StartShop(TwoItems());
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ExecArguments exec({"login", "--account", "demo", "--site-file", home.File("site.ini")}, Environment());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // only async-signal-safe calls until the exec
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    ::_exit(127);
  }
  std::string seen;
  const auto readSome = [&](int ms) {
    pollfd fd{master, POLLIN, 0};
    char buffer[512];
    if (::poll(&fd, 1, ms) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<size_t>(n));
    }
  };
  for (const auto end = steady_clock::now() + std::chrono::seconds(20);
       seen.find("Password:") == std::string::npos && steady_clock::now() < end;) {
    readSome(100);
  }
  ASSERT_NE(seen.find("Password:"), std::string::npos) << seen;
  termios during{};
  ASSERT_EQ(::tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & ECHO, 0u) << "the password is typed without echo";

  const auto start = steady_clock::now();
  ASSERT_EQ(::write(master, "\x03", 1), 1);  // Ctrl-C: the terminal sends SIGINT
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && steady_clock::now() - start < std::chrono::seconds(5)) {
    readSome(20);
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status << seen;
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "the terminal's echo is back";
  ::close(master);
  ::close(slave);
}

TEST_F(CliTest, SigtermDuringADryRunLeavesTheOutputAsItWas) {
  demoshop::ShopOptions options;
  options.pages = 12;
  options.latencyMs = 300;  // the stop falls into the collection
  StartShop(options);
  LogIn();
  const std::string output = home.Write("rows.csv", "what it held\n");
  auto run = StartCli({"one-stop", "--dry-run", "--output", output});
  ASSERT_TRUE(run->WaitForError("采集开始", std::chrono::seconds(30)));
  run->Signal(SIGTERM);
  const CliResult r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.Read("rows.csv"), "what it held\n");
  EXPECT_EQ(shop->ApplyRequests(), 0);
}

TEST_F(CliTest, AShopThatCannotBeReachedIsAFailureAndOutputsStayUntouched) {
  StartShop(TwoItems());
  LogIn();
  // A full disk on standard output fails too.
  EXPECT_EQ(StatusWithOutputTo("/dev/full", {"collect", "--site-file", home.File("site.ini")}, Environment()), 1);
  shop.reset();  // the site file now names ports where nothing answers
  const std::string output = home.Write("rows.csv", "what it held\n");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"collect", "--output", output}, {"coupons", "--output", output},
        {"one-stop", "--dry-run", "--output", output}}) {
    const CliResult r = Cli(command);
    EXPECT_EQ(r.status, 1) << command[0] << r.err;
    EXPECT_EQ(home.Read("rows.csv"), "what it held\n") << command[0];
  }
  const CliResult r = Cli({"one-stop"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("结束：采集失败"), std::string::npos) << r.out;
  EXPECT_EQ(Cli({"my-trials"}).status, 1);
}

TEST_F(CliTest, TheNotifyCommandSeesOnlyDescriptorsZeroToTwoAndMayComeFromTheProfile) {
  StartShop(TwoItems());
  LogIn();
  const std::string seen = home.File("descriptors");
  CliResult r = Cli({"one-stop", "--notify-cmd", "exec ls -l /proc/self/fd > " + seen});
  ASSERT_EQ(r.status, 0) << r.err;
  // Beyond 0 to 2 only what the shell and ls open themselves: dash's copy of its input
  // (/dev/null here) and ls's handle of the listed folder. A kept connection is a socket.
  std::istringstream lines(home.Read("descriptors"));
  int beyondTwo = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::string target = line.substr(arrow + 4);
    const int fd = std::stoi(line.substr(line.rfind(' ', arrow - 1) + 1));
    if (fd > 2 && !target.starts_with("/proc/") && target != "/dev/null") {
      ++beyondTwo;
      ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(beyondTwo, 0);

  // From the profile: the file "notify" when it is the user's alone, else bexol.ini's key.
  const std::string notify = home.Write("config/bexol/default/notify", "echo file > " + home.File("by") + "\n");
  ASSERT_EQ(::chmod(notify.c_str(), 0644), 0);
  const std::string ini = home.Read("config/bexol/default/bexol.ini");
  home.Write("config/bexol/default/bexol.ini", ini + "[cli]\r\nnotify-cmd=echo ini > " + home.File("by") + "\r\n");
  r = Cli({"one-stop"});
  EXPECT_NE(r.err.find("mode 0600"), std::string::npos) << r.err;
  EXPECT_EQ(home.Read("by"), "ini\n");
  ASSERT_EQ(::chmod(notify.c_str(), 0600), 0);
  r = Cli({"one-stop"});
  EXPECT_EQ(home.Read("by"), "file\n") << r.err;
}

TEST_F(CliTest, TheStoredPasswordGoesOnlyWithTheStoredAccount) {
  demoshop::ShopOptions options = TwoItems();
  options.extraLogins = {"second:pw-2"};
  StartShop(options);
  LogIn();
  const std::string code = std::string(kCaptcha) + "\n";
  CliResult r = Cli({"login", "--account", "second"}, code);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stored password is not used"), std::string::npos) << r.err;
  EXPECT_EQ(Cli({"login", "--ask-password"}, code).status, 1) << "no terminal to ask on";
  r = Cli({"login"}, code);  // the stored account with its stored password
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CliTest, AFolderGivenWithConfigDirKeepsItsModeAndAWarningSaysItIsOpen) {
  const std::string folder = home.File("given");
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const CliResult r = RunCli({"logout", "--config-dir", folder}, Environment());
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_NE(r.err.find("open to other users"), std::string::npos) << r.err;
  // The run held the folder without leaving a lock file of its own in it.
  EXPECT_FALSE(std::filesystem::exists(folder + "/lock"));
  // A profile folder of the program's own is made the user's alone.
  EXPECT_EQ(RunCli({"logout", "--profile", "fresh"}, Environment()).status, 0);
  ASSERT_EQ(::stat(ProfileFolder("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace bexol::testing
