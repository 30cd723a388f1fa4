// login, logout and status: the stored session of a profile.
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "account/login_session.h"
#include "cli/cli_run.h"
#include "cli/notify_command.h"
#include "cli/session_file.h"
#include "desk/control_names.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "trial/answer_kinds.h"
#include "trial/session_start.h"
#include "trial/trial_requests.h"

namespace bexol::cli {
namespace {

// Terminal echo off for the life of the object.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &old_) != 0) return;
    termios quiet = old_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &old_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios old_{};
  bool active_ = false;
};

void DropLineEnd(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

// The password: the file's, else the stored one already in the box, else typed without echo.
// nullopt with a reason when there is none.
std::optional<std::string> PasswordOf(CliRun& run, std::string* why) {
  if (!run.options.passwordFile.empty()) {
    std::optional<std::string> text = ReadWholeFile(run.options.passwordFile);
    if (!text) {
      *why = "cannot read the password file " + run.options.passwordFile;
      return std::nullopt;
    }
    DropLineEnd(*text);
    return Utf8ToGbk(*text);
  }
  const std::string stored = run.desk.ControlText(controls::kPasswordBox);
  if (!stored.empty()) return stored;
  if (::isatty(0) != 1) {
    *why = "no password: give --password-file, or run on a terminal to be asked";
    return std::nullopt;
  }
  run.desk.Say("Password: ", false);
  std::string typed;
  {
    NoEcho quiet(0);
    std::getline(std::cin, typed);
  }
  run.desk.Say("");
  DropLineEnd(typed);
  if (typed.empty()) {
    *why = "no password typed";
    return std::nullopt;
  }
  return Utf8ToGbk(typed);
}

}  // namespace

std::string CliRun::SessionPath() const { return folder + "/" + kSessionFileName; }

int NoValidLogin(CliRun& run, const std::string& line) {
  run.desk.Say("bexol-cli: " + line);
  if (!run.options.notifyCommand.empty()) {
    const std::string failure = RunNotifyCommand(run.options.notifyCommand, LoginEndEnvironment(run.profileLabel));
    if (!failure.empty()) run.desk.Say(failure);
  }
  return kExitNoLogin;
}

bool RestoreStoredSession(CliRun& run) {
  const StoredSession stored = LoadSession(run.SessionPath(), run.keys);
  if (stored.state != SessionState::Valid) {
    NoValidLogin(run, stored.state == SessionState::Missing ? "no stored session: log in first with bexol-cli login"
                                                            : stored.why + "; log in again with bexol-cli login");
    return false;
  }
  run.context.Cookies().ReplaceWith(stored.cookies);
  // The workflow takes a disabled login button for a logged-in user.
  run.desk.SetEnabled(controls::kLoginButton, false);
  run.desk.SetEnabled(controls::kOneStopButton, true);
  return true;
}

void SaveSessionIfChanged(CliRun& run, const std::string& loadedCookies) {
  if (run.context.StopRequested()) return;
  const std::string now = run.context.Cookies().Text();
  if (now == loadedCookies || now.empty()) return;
  if (!SaveSession(run.SessionPath(), now, run.keys)) run.desk.Say("bexol-cli: cannot store the session");
}

int RunLogin(CliRun& run) {
  Desk& desk = run.desk;
  SessionStartSteps steps;
  steps.frontEnd = "console";
  steps.fetchNotice = false;
  steps.countPages = false;
  steps.loginPageLoads = 1;
  StartSession(run.context, desk, steps);
  if (run.context.StopRequested()) return kExitFailure;

  if (!run.options.account.empty()) desk.SetControlText(controls::kAccountBox, Utf8ToGbk(run.options.account));
  if (desk.ControlText(controls::kAccountBox).empty()) {
    run.desk.Say("bexol-cli: no account: give --account");
    return kExitUsage;
  }
  std::string why;
  const std::optional<std::string> password = PasswordOf(run, &why);
  if (!password) {
    run.desk.Say("bexol-cli: " + why);
    return kExitFailure;
  }
  desk.SetControlText(controls::kPasswordBox, *password);

  const std::string picture = run.desk.CaptchaPicture();
  if (!picture.empty()) {
    const std::string path = run.options.captchaFile.empty() ? run.folder + "/captcha.png" : run.options.captchaFile;
    if (!ReplaceFileAtomically(path, picture, 0600)) {
      run.desk.Say("bexol-cli: cannot write the captcha image to " + path);
      return kExitFailure;
    }
    run.desk.Say("captcha image: " + path + " (type its code and press Enter)");
    std::string code;
    if (!std::getline(std::cin, code)) {
      run.desk.Say("bexol-cli: no captcha code on standard input");
      return kExitFailure;
    }
    DropLineEnd(code);
    desk.SetControlText(controls::kCaptchaBox, Utf8ToGbk(code));
  }
  if (run.context.StopRequested()) return kExitFailure;

  SubmitLogin(run.context, desk);
  if (desk.IsEnabled(controls::kLoginButton)) return kExitFailure;  // the shop's refusal is in the log
  if (run.context.StopRequested()) return kExitFailure;
  if (!SaveSession(run.SessionPath(), run.context.Cookies().Text(), run.keys)) {
    run.desk.Say("bexol-cli: logged in, but the session could not be stored in " + run.SessionPath());
    return kExitFailure;
  }
  return kExitDone;
}

int RunLogout(CliRun& run) {
  if (!DeleteSession(run.SessionPath())) {
    run.desk.Say("bexol-cli: cannot delete " + run.SessionPath());
    return kExitFailure;
  }
  run.desk.Say("the stored session is deleted");
  return kExitDone;
}

int RunStatus(CliRun& run) {
  SayHistoryStatus(run);
  if (!RestoreStoredSession(run)) return kExitNoLogin;
  // One check request for no activity: the shop says whether it knows the session.
  // Read as the check reads it: only a data answer says the session is accepted.
  const CheckAnswerKind kind = ReadCheckAnswer(TrialSessionRequest(run.context, AppliedStatePath({})));
  if (run.context.StopRequested()) return kExitFailure;
  if (kind.verdict == CheckVerdict::NoAnswer) {
    run.desk.Say("bexol-cli: a session is stored; the shop did not answer");
    return kExitFailure;
  }
  if (kind.verdict != CheckVerdict::Data) return NoValidLogin(run, "a session is stored, but the shop no longer accepts it");
  run.desk.Say("a session is stored and the shop accepts it");
  return kExitDone;
}

}  // namespace bexol::cli
