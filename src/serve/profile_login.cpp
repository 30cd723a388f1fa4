// The login of a profile through the page: the login page and its captcha fetched by the
// program, then the form submitted and the session stored as `bexol-cli login` does.
#include "account/stored_login.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "serve/profile_runner.h"
#include "serve/serve_desk.h"
#include "text/convert.h"
#include "trial/session_start.h"

namespace bexol::serve {

// The pool's tasks hold the desk: they end before it goes (declared after the context, it goes first).
ProfileRunner::LoginAttempt::~LoginAttempt() {
  if (context) context->EndTasks();
}

void ProfileRunner::DropLogin() {
  {
    std::lock_guard lock(stateMutex_);
    loginContext_ = nullptr;
  }
  login_.reset();
}

std::optional<std::string> ProfileRunner::CaptchaPng(std::string* why) {
  std::lock_guard command(commandMutex_);
  if (Refused(why)) return std::nullopt;
  DropLogin();
  if (!IsReadableFile(SiteFile())) {
    *why = "没有站点文件：请把 bexol-site.ini 放进 " + folder_;
    return std::nullopt;
  }
  std::string failure;
  try {
    auto attempt = std::make_unique<LoginAttempt>();
    attempt->context = MakeContext();
    attempt->desk = std::make_unique<ServeDesk>(*attempt->context, ring_);
    login_ = std::move(attempt);
    {
      std::lock_guard lock(stateMutex_);
      loginContext_ = login_->context.get();
      if (ending_.load()) loginContext_->RequestStop();
    }
    StartSession(*login_->context, *login_->desk, LoginPageSteps(kServeFrontEnd));
    if (login_->context->StopRequested()) failure = "服务正在停止";
  } catch (const std::exception& error) {
    failure = std::string("登录页无法打开：") + error.what();
  }
  if (!failure.empty()) {
    *why = failure;
    DropLogin();
    return std::nullopt;
  }
  // "" when the login service asks for no captcha this time.
  return login_->desk->CaptchaPicture();
}

bool ProfileRunner::LogIn(const std::string& account, const std::string& password, const std::string& code,
                          std::string* why) {
  std::lock_guard command(commandMutex_);
  if (Refused(why)) return false;
  if (!login_) {
    *why = "请先获取验证码";
    return false;
  }
  Context& context = *login_->context;
  Desk& desk = *login_->desk;
  const std::string typedAccount = Utf8ToGbk(account);
  if (typedAccount.empty()) {
    *why = "请填写账号";
    return false;
  }
  std::string typedPassword = Utf8ToGbk(password);
  if (typedPassword.empty()) {
    // The stored password is the stored account's: another account never sends it.
    std::string refusal;
    if (typedAccount == context.Settings().ReadSetting("user", "uid")) {
      typedPassword = context.Settings().ReadPassword(&refusal);
    }
    if (typedPassword.empty()) {
      *why = "请填写密码（只有同一账号才用保存的密码）" + (refusal.empty() ? "" : "：" + GbkToUtf8(refusal));
      return false;
    }
  }
  desk.SetControlText(controls::kAccountBox, typedAccount);
  desk.SetControlText(controls::kPasswordBox, typedPassword);
  desk.SetControlText(controls::kCaptchaBox, Utf8ToGbk(code));
  switch (SubmitLoginAndStore(context, desk, SessionPath(), setup_.keys)) {
    case StoredLoginEnd::Stored:
      break;
    case StoredLoginEnd::Refused:
      *why = "商店拒绝了登录（原因见日志），请重新获取验证码";
      return false;
    case StoredLoginEnd::Stopped:
      *why = "服务正在停止";
      return false;
    case StoredLoginEnd::NotStored:
      *why = "已登录，但登录无法保存到 " + SessionPath();
      return false;
  }
  DropLogin();
  {
    std::lock_guard lock(stateMutex_);
    lostSession_.reset();
    problem_.clear();
  }
  ring_.Add("登录成功", WallNowMs());
  // The saved mode resumes with the new session; a running work takes it up by starting over.
  if (mode_ != ProfileMode::Stopped) StartJob(Job{mode_, dailyTime_, false});
  Changed();
  return true;
}

}  // namespace bexol::serve
