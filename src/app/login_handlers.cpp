#include "account/login_session.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "desk/control_names.h"

namespace bexol {

void BindLoginHandlers(Context& context, MainWindow& window) {
  window.OnClicked(controls::kRefreshButton, [&context, &window] { RefreshLoginPage(context, window); });
  window.OnClicked(controls::kLoginButton, [&context, &window] { SubmitLogin(context, window); });
}

}  // namespace bexol
