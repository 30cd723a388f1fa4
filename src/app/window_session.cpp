/*
 * Keeps the window's login across runs by moving the cookie text between the context and the
 * session file, with a disabled login button as the sign of a logged-in user. Storing reads that
 * sign and restoring sets it, so a restored session can be stored again at close. Reading and
 * writing both use the keys from the settings, and an empty cookie text is never written.
 */
#include "app/window_session.h"

#include <cstdio>

#include "account/session_file.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"
#include "text/convert.h"

namespace bexol {

std::string WindowSessionPath(const Context& context) { return context.SettingsDirectory() + "/" + kSessionFileName; }

void StoreWindowSession(Context& context, Desk& desk) {
  if (context.StopRequested() || desk.IsEnabled(controls::kLoginButton)) return;
  const std::string cookies = context.Cookies().Text();
  if (cookies.empty()) return;
  if (!SaveSession(WindowSessionPath(context), cookies, context.Settings().Keys())) {
    desk.AppendLog(Gbk("登录状态未能保存（下次启动需要重新登录）\r\n"));
  }
}

void StoreWindowSessionIfChanged(Context& context, Desk& desk) {
  if (desk.IsEnabled(controls::kLoginButton) || context.LoginLost()) return;
  const std::string cookies = context.Cookies().Text();
  if (cookies.empty()) return;
  const StoredSession stored = LoadSession(WindowSessionPath(context), context.Settings().Keys());
  // A missing or unreadable file falls through and is written anew, just as one with other cookies
  // is.
  if (stored.state == SessionState::Valid && stored.cookies == cookies) return;
  SaveSession(WindowSessionPath(context), cookies, context.Settings().Keys());
}

void ForgetWindowSession(Context& context) { DeleteSession(WindowSessionPath(context)); }

bool HasStoredWindowSession(const Context& context) {
  return LoadSession(WindowSessionPath(context), context.Settings().Keys()).state == SessionState::Valid;
}

bool RestoreWindowSession(Context& context, Desk& desk) {
  const StoredSession stored = LoadSession(WindowSessionPath(context), context.Settings().Keys());
  if (stored.state == SessionState::Unreadable) std::fprintf(stderr, "bexol: %s\n", stored.why.c_str());
  // Decided before anything is changed, so a failed restore leaves the cookies, the lost-login
  // flag and the buttons alone.
  if (stored.state != SessionState::Valid) return false;
  context.Cookies().ReplaceWith(stored.cookies);
  context.SetLoginLost(false);
  // The workflow takes a disabled login button for a logged-in user.
  desk.SetEnabled(controls::kLoginButton, false);
  desk.SetEnabled(controls::kOneStopButton, true);
  desk.AppendLog(Gbk("已恢复保存的登录状态\r\n"));
  return true;
}

}  // namespace bexol
