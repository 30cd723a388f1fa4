// The window's command line and its stored session: --help and --version leave no file, a
// named folder is the settings folder, and a login in the window is the profile's session.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "account/session_file.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/window_arguments.h"
#include "app/window_session.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "text/convert.h"

namespace bexol {
namespace {

// Returns bare file names in whatever order the directory gives them, so it suits comparisons with
// an empty folder or a single name.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(WindowArguments, HelpAndVersionAnswerAndLeaveNoFile) {
  testsupport::TempDir programFolder;
  testsupport::TempDir workFolder;
  const std::string program = programFolder.File("bexol");
  // The program runs from a copy in its own folder, so anything it wrote beside itself would show
  // up as a second name. The separate work folder catches files written to the current directory.
  std::filesystem::copy_file(BEXOL_PROGRAM_PATH, program);
  for (const char* option : {"--help", "--version", "-h"}) {
    SCOPED_TRACE(option);
    const std::string command = "cd '" + workFolder.Path().string() + "' && QT_QPA_PLATFORM=offscreen '" + program + "' " +
                                option + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only if the
    // shell exited normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Names(programFolder.Path()), std::vector<std::string>{"bexol"});
    EXPECT_TRUE(Names(workFolder.Path()).empty());
  }
  const std::string bad = "cd '" + workFolder.Path().string() + "' && '" + program + "' --no-such >/dev/null 2>&1";
  const int status = std::system(bad.c_str());
  EXPECT_EQ(WEXITSTATUS(status), kWindowUsageStatus);
  // Even a refused command line must leave nothing beside the program.
  EXPECT_EQ(Names(programFolder.Path()), std::vector<std::string>{"bexol"});
}

TEST(WindowArguments, OptionsAreReadAsBexolCliReadsThem) {
  const struct {
    // Each case lists the arguments, then the three values expected from them, then whether an
    // error is expected. The values in error cases are placeholders that are not compared.
    std::vector<std::string> arguments;
    std::string configDir, profile, siteFile;
    bool error;
  } cases[] = {
      {{"--config-dir", "/tmp/a"}, "/tmp/a", "", "", false},
      {{"--config-dir=/tmp/a", "--site-file", "s.ini"}, "/tmp/a", "", "s.ini", false},
      {{"--profile", "work"}, "", "work", "", false},
      {{"--profile", "../x"}, "", "", "", true},
      {{"--profile", "a", "--config-dir", "/tmp/a"}, "", "", "", true},
      {{"--config-dir"}, "", "", "", true},
      {{"--config-dir="}, "", "", "", true},
      {{"-platform", "xcb"}, "", "", "", true},
  };
  for (const auto& c : cases) {
    const WindowArguments parsed = ParseWindowArguments(c.arguments);
    SCOPED_TRACE(c.arguments.front());
    EXPECT_EQ(!parsed.error.empty(), c.error) << parsed.error;
    if (c.error) continue;
    EXPECT_EQ(parsed.configDir, c.configDir);
    EXPECT_EQ(parsed.profile, c.profile);
    EXPECT_EQ(parsed.siteFile, c.siteFile);
  }
}

TEST(WindowArguments, AGivenFolderHoldsEveryFileOfTheRun) {
  testsupport::TempDir parent;
  // Neither made nor here exists yet, so WindowFilesFor has to create both levels.
  const std::string folder = parent.File("made/here");
  parent.Write("exe-site.ini", "[site]\n");
  WindowArguments arguments;
  arguments.configDir = folder;
  const WindowFiles files = WindowFilesFor(arguments, parent.Path().string());
  // An empty problem means success, and the other fields are read only after that.
  EXPECT_EQ(files.problem, "");
  EXPECT_EQ(files.settingsDirectory, folder);
  EXPECT_EQ(files.filterWordsPath, folder + "/bexolfil");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The settings file and the history go there too, through the context.
  Context context(files.settingsDirectory, SecretKeyFiles{parent.File("key"), parent.File("machine-id")});
  EXPECT_EQ(context.Settings().Path(), folder + "/bexol.ini");

  // A regular file cannot have a folder beneath it, so creation fails and the reason must come
  // back in problem.
  arguments.configDir = parent.Write("a-file", "x") + "/below";
  EXPECT_NE(WindowFilesFor(arguments, parent.Path().string()).problem, "");
}

TEST(WindowSession, ALoginInTheWindowIsTheSessionTheConsoleReadsAndALostOneGoes) {
  // The login service speaks TLS only.
  const testsupport::TestCertificate certificate = testsupport::MakeCertificate("bexol login peer");
  testsupport::LoopbackServer shop(&certificate);
  // Every request gets this same answer, so one peer can serve as both the login and the captcha
  // site. Its Set-Cookie header supplies the sid looked for below.
  shop.SetDefault(testsupport::ScriptedAnswer::Ok(R"(({"success":"http://127.0.0.1/"}))", "Set-Cookie: sid=abc123\r\n"));
  ASSERT_TRUE(shop.Started());
  testsupport::TempDir folder;
  const std::string host = "127.0.0.1:" + std::to_string(shop.Port());
  // The inner Write stores the peer's certificate and returns its path, which becomes ca_file. The
  // test makes that certificate itself, so the client has to be told to accept it.
  folder.Write("bexol-site.ini", "[site]\nlogin=" + host + "\ncaptcha=" + host + "\nca_file=" +
                                     folder.Write("ca.pem", certificate.certificatePem) + "\n");
  const SecretKeyFiles keys{folder.File("key"), folder.File("machine-id")};
  Context context(folder.Path().string(), keys);
  context.LoadSiteSettings();
  MainWindow window;
  BindLoginHandlers(context, window);
  window.SetControlText(controls::kAccountBox, "someone");
  window.SetControlText(controls::kPasswordBox, "secret");
  // A disabled button ignores mouse clicks, so it is enabled before the click below.
  window.SetEnabled(controls::kLoginButton, true);
  // Confirms that no session is stored beforehand, so the one found later comes from this login.
  EXPECT_EQ(LoadSession(WindowSessionPath(context), keys).state, SessionState::Missing);

  QTest::mouseClick(window.findChild<QWidget*>(QString::fromUtf8(controls::kLoginButton)), Qt::LeftButton);
  // Read straight after the click with no wait, so the whole login has to finish while the click
  // is handled.
  ASSERT_FALSE(window.IsEnabled(controls::kLoginButton));  // logged in
  // The path is spelled out here instead of using WindowSessionPath, which pins the file's place
  // to session in the settings folder.
  const StoredSession stored = LoadSession(folder.Path().string() + "/session", keys);
  ASSERT_EQ(stored.state, SessionState::Valid);
  EXPECT_EQ(stored.cookies, context.Cookies().Text());
  EXPECT_NE(stored.cookies.find("sid=abc123"), std::string::npos);

  // The next start takes it up as a login.
  Context next(folder.Path().string(), keys);
  MainWindow nextWindow;
  nextWindow.SetEnabled(controls::kLoginButton, true);
  ASSERT_TRUE(RestoreWindowSession(next, nextWindow));
  EXPECT_EQ(next.Cookies().Text(), stored.cookies);
  EXPECT_FALSE(nextWindow.IsEnabled(controls::kLoginButton));
  EXPECT_TRUE(nextWindow.IsEnabled(controls::kOneStopButton));

  // Reporting the login lost on the first context removes the stored file, so a later start finds
  // no session to restore.
  context.ReportLoginLost();
  EXPECT_EQ(LoadSession(WindowSessionPath(context), keys).state, SessionState::Missing);
}

}  // namespace
}  // namespace bexol
