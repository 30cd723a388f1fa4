#include "account/login_session.h"
#include "app/handlers.h"
#include "app/main_window.h"

namespace bexol {

void BindLoginHandlers(Context& context, MainWindow& window) {
  window.OnClicked("按钮2", [&context, &window] { RefreshLoginPage(context, window); });
  window.OnClicked("按钮1", [&context, &window] { SubmitLogin(context, window); });
}

}  // namespace bexol
