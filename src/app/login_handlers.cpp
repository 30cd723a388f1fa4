#include "account/login_session.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "context/context.h"
#include "desk/control_names.h"

namespace bexol {

void BindLoginHandlers(Context& context, MainWindow& window) {
  window.OnClicked(controls::kRefreshButton, [&context, &window] { RefreshLoginPage(context, window); });
  window.OnClicked(controls::kLoginButton, [&context, &window] { SubmitLogin(context, window); });
  // A lost login shows the login area as before a login: a fresh login page and its captcha.
  context.SetLoginLostHandler([&context, &window] {
    if (!context.StopRequested()) RefreshLoginPage(context, window);
  });
}

}  // namespace bexol
