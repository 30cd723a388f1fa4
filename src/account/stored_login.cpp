#include "account/stored_login.h"

#include "account/login_session.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"

namespace bexol {

StoredSession UseStoredSession(Context& context, Desk& desk, const std::string& path, const SecretKeyFiles& keys) {
  StoredSession stored = LoadSession(path, keys);
  if (stored.state != SessionState::Valid) return stored;
  context.Cookies().ReplaceWith(stored.cookies);
  // The workflow takes a disabled login button for a logged-in user.
  desk.SetEnabled(controls::kLoginButton, false);
  desk.SetEnabled(controls::kOneStopButton, true);
  return stored;
}

bool StoreSessionIfChanged(Context& context, const std::string& path, const SecretKeyFiles& keys,
                           const std::string& loadedCookies) {
  if (context.StopRequested()) return true;
  const std::string now = context.Cookies().Text();
  if (now == loadedCookies || now.empty()) return true;
  return SaveSession(path, now, keys);
}

StoredLoginEnd SubmitLoginAndStore(Context& context, Desk& desk, const std::string& path, const SecretKeyFiles& keys) {
  SubmitLogin(context, desk);
  if (desk.IsEnabled(controls::kLoginButton)) return StoredLoginEnd::Refused;
  if (context.StopRequested()) return StoredLoginEnd::Stopped;
  // Kept in the history, so a lost login told by the digest is known to be mended.
  context.History().RecordLogin(context.WallMilliseconds(), desk.ControlText(controls::kAccountBox),
                                context.FrontEnd());
  if (!SaveSession(path, context.Cookies().Text(), keys)) return StoredLoginEnd::NotStored;
  return StoredLoginEnd::Stored;
}

}  // namespace bexol
