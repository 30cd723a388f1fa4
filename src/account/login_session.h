#pragma once
// The login to the shop's login service, run on the GUI thread from the login area. The
// user is logged in exactly while 按钮1 is disabled; the session lives in the context's
// cookie holder.
#include <string>
#include <string_view>

namespace bexol {

class Context;
class Desk;

// Loads a login page: its uuid, the form token from the session cookies, and the captcha
// picture when the service asks for one. One log line.
void RefreshLoginPage(Context& context, Desk& desk);

// Posts the login form. On success the session cookies are replaced by the answer's, the
// account and the protected password are saved and the buttons switched; on failure the
// service's message is logged and the login page reloaded.
void SubmitLogin(Context& context, Desk& desk);

// The shop said the session is gone: the line "登录已失效，请重新登录", the login area as
// before a login (按钮1 enabled, 按钮3 disabled), the context's mark raised, and the front
// end's own part (the window loads the login page and its captcha).
void MarkLoginLost(Context& context, Desk& desk);

// "_" and the name, without its leading "_", of the first cookie after the first one whose
// name begins with "_"; "_" alone when there is none.
std::string LoginTokenOf(std::string_view cookieText);

}  // namespace bexol
