#include "account/login_session.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/window_session.h"
#include "context/context.h"
#include "desk/control_names.h"

namespace bexol {

void BindLoginHandlers(Context& context, MainWindow& window) {
  window.OnClicked(controls::kRefreshButton, [&context, &window] { RefreshLoginPage(context, window); });
  // A login in the window is the profile's login: bexol-cli on the same folder uses it too.
  window.OnClicked(controls::kLoginButton, [&context, &window] {
    SubmitLogin(context, window);
    if (!window.IsEnabled(controls::kLoginButton) && !context.StopRequested()) {
      context.History().RecordLogin(context.WallMilliseconds(), window.ControlText(controls::kAccountBox),
                                    context.FrontEnd());
    }
    StoreWindowSession(context, window);
  });
  // A lost login shows the login area as before a login: a fresh login page and its captcha;
  // the stored session goes, as the shop no longer takes it.
  context.SetLoginLostHandler([&context, &window] {
    ForgetWindowSession(context);
    if (!context.StopRequested()) RefreshLoginPage(context, window);
  });
}

}  // namespace bexol
