// login, logout and status: the stored session of a profile.
#include <unistd.h>


#include "account/stored_login.h"
#include "cli/cli_run.h"
#include "cli/command_output.h"
#include "cli/history_reading.h"
#include "cli/notify_command.h"
#include "cli/prompt.h"
#include "account/session_file.h"
#include "desk/control_names.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "trial/answer_kinds.h"
#include "trial/session_start.h"
#include "trial/trial_requests.h"

namespace bexol::cli {
namespace {

void DropLineEnd(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

// The password: the file's; else the stored one when it belongs to the account that logs in
// (and no prompt was asked for); else typed without echo. nullopt with a reason when there
// is none, or when a stop ended the prompt (`why` then stays empty).
std::optional<std::string> PasswordOf(CliRun& run, bool storedBelongsToAccount, std::string* why) {
  if (!run.options.passwordFile.empty()) {
    std::optional<std::string> text = ReadWholeFile(run.options.passwordFile);
    if (!text) {
      *why = "cannot read the password file " + run.options.passwordFile;
      return std::nullopt;
    }
    DropLineEnd(*text);
    return Utf8ToGbk(*text);
  }
  std::string refusal;  // a key file open to other users
  const std::string stored = run.context.Settings().ReadPassword(&refusal);
  if (!refusal.empty()) run.desk.Say("bexol-cli: " + GbkToUtf8(refusal));
  if (!stored.empty() && storedBelongsToAccount && !run.options.askPassword) return stored;
  if (::isatty(0) != 1) {
    *why = storedBelongsToAccount && !run.options.askPassword
               ? "no password: give --password-file, or run on a terminal to be asked"
               : "the stored password is not used for this login: give --password-file, or run on a terminal to be asked";
    return std::nullopt;
  }
  const PromptAnswer typed = ReadPromptLine(run.signals, 0, true, [&run] { run.desk.Say("Password: ", false); });
  run.desk.Say("");
  if (typed.end == PromptEnd::Stopped) return std::nullopt;
  if (typed.line.empty()) {
    *why = "no password typed";
    return std::nullopt;
  }
  return Utf8ToGbk(typed.line);
}

}  // namespace

std::string CliRun::SessionPath() const { return folder + "/" + kSessionFileName; }

std::string RunNotify(CliRun& run, const Environment& extra) {
  return RunNotifyCommand(run.notifyCommand, extra, kNotifyTimeoutMilliseconds,
                          [&run](pid_t group) { run.signals.SetChildGroup(group); });
}

int NoValidLogin(CliRun& run, const std::string& line) {
  run.desk.Say("bexol-cli: " + line);
  if (!run.notifyCommand.empty()) {
    const std::string failure = RunNotify(run, LoginEndEnvironment(run.profileLabel));
    if (!failure.empty()) run.desk.Say(failure);
  }
  return kExitNoLogin;
}

bool RestoreStoredSession(CliRun& run) {
  const StoredSession stored = UseStoredSession(run.context, run.desk, run.SessionPath(), run.keys);
  if (stored.state != SessionState::Valid) {
    NoValidLogin(run, stored.state == SessionState::Missing ? "no stored session: log in first with bexol-cli login"
                                                            : stored.why + "; log in again with bexol-cli login");
    return false;
  }
  return true;
}

void SaveSessionIfChanged(CliRun& run, const std::string& loadedCookies) {
  if (!StoreSessionIfChanged(run.context, run.SessionPath(), run.keys, loadedCookies)) {
    run.desk.Say("bexol-cli: cannot store the session");
  }
}

int RunLogin(CliRun& run) {
  Desk& desk = run.desk;
  // The stored password is read below, and only when it belongs to the account.
  StartSession(run.context, desk, LoginPageSteps("console"));
  if (run.context.StopRequested()) return kExitFailure;

  // The stored password is the stored account's: another account never sends it.
  const std::string storedAccount = desk.ControlText(controls::kAccountBox);
  if (!run.options.account.empty()) desk.SetControlText(controls::kAccountBox, Utf8ToGbk(run.options.account));
  if (desk.ControlText(controls::kAccountBox).empty()) {
    run.desk.Say("bexol-cli: no account: give --account");
    return kExitUsage;
  }
  std::string why;
  const std::optional<std::string> password =
      PasswordOf(run, desk.ControlText(controls::kAccountBox) == storedAccount, &why);
  if (!password) {
    if (why.empty()) return kExitFailure;  // stopped at the prompt: the signal decides the status
    run.desk.Say("bexol-cli: " + why);
    return kExitFailure;
  }
  desk.SetControlText(controls::kPasswordBox, *password);

  const std::string picture = run.desk.CaptchaPicture();
  if (!picture.empty()) {
    const std::string path = run.options.captchaFile.empty() ? run.folder + "/captcha.png" : run.options.captchaFile;
    if (std::string error; !WriteOutputFile(path, picture, 0600, &error)) {
      run.desk.Say("bexol-cli: the captcha image: " + error);
      return kExitFailure;
    }
    const PromptAnswer code = ReadPromptLine(
        run.signals, 0, false, [&] { run.desk.Say("captcha image: " + path + " (type its code and press Enter)"); });
    if (code.end == PromptEnd::Stopped) return kExitFailure;
    if (code.end == PromptEnd::NoInput) {
      run.desk.Say("bexol-cli: no captcha code on standard input");
      return kExitFailure;
    }
    desk.SetControlText(controls::kCaptchaBox, Utf8ToGbk(code.line));
  }
  if (run.context.StopRequested()) return kExitFailure;

  switch (SubmitLoginAndStore(run.context, desk, run.SessionPath(), run.keys)) {
    case StoredLoginEnd::Stored:
      return kExitDone;
    case StoredLoginEnd::NotStored:
      run.desk.Say("bexol-cli: logged in, but the session could not be stored in " + run.SessionPath());
      return kExitFailure;
    case StoredLoginEnd::Refused:  // the shop's refusal is in the log
    case StoredLoginEnd::Stopped:
      break;
  }
  return kExitFailure;
}

int RunLogout(CliRun& run) {
  if (!DeleteSession(run.SessionPath())) {
    run.desk.Say("bexol-cli: cannot delete " + run.SessionPath());
    return kExitFailure;
  }
  run.desk.Say("the stored session is deleted");
  return kExitDone;
}

namespace {

// Whether the shop still knows the stored session; its exit status.
int SessionStatus(CliRun& run) {
  if (!RestoreStoredSession(run)) return kExitNoLogin;
  // One check request for no activity: the shop says whether it knows the session.
  // Read as the check reads it: only a data answer says the session is accepted.
  const TrialAnswer answer = TrialSessionExchange(run.context, AppliedStatePath({}));
  const CheckAnswerKind kind = ReadCheckAnswer(answer.body, answer.onLoginSite, AnswerWordsOf(run.context.Sites()));
  if (run.context.StopRequested()) return kExitFailure;
  if (kind.verdict == CheckVerdict::NoAnswer) {
    run.desk.Say("bexol-cli: a session is stored; the shop did not answer");
    return kExitFailure;
  }
  // Only the shop's not-logged-in answer means the login is gone; an error page or a
  // refusal of another kind says nothing about the session.
  if (kind.verdict == CheckVerdict::NotLoggedIn) return NoValidLogin(run, kLoginLostLine);
  if (kind.verdict != CheckVerdict::Data) {
    const std::string status = answer.status != 200 ? "HTTP " + std::to_string(answer.status) + ": " : "";
    run.desk.Say("bexol-cli: a session is stored; the shop's answer is not data (" + status + GbkToUtf8(kind.message) + ")");
    return kExitFailure;
  }
  return DeliverCommandOutput("", "登录：已保存，商城仍接受\n");
}

}  // namespace

int RunStatus(CliRun& run) {
  // What status tells goes to standard output; a history or an output that fails says why
  // on standard error and makes the status 1, after the session's own answer.
  std::string historyFailure;
  int told = DeliverCommandOutput("", HistoryStatusText(run, &historyFailure));
  if (!historyFailure.empty()) {
    SayError(UnreadableHistoryLine(run.folder, historyFailure));
    told = kExitFailure;
  }
  const int status = SessionStatus(run);
  return status == kExitDone ? told : status;
}

}  // namespace bexol::cli
