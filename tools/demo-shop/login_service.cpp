// The login service (login page, captcha query, login form) and the captcha image service.
#include <httplib.h>

#include <algorithm>

#include "demo-shop/captcha_image.h"
#include "demo-shop/shop_context.h"
#include "demo-shop/shop_text.h"

namespace bexol::demoshop {
namespace {

// Shared by the cookies below; further attributes are appended after it, each starting with its
// own "; ".
constexpr const char* kCookieTail = "; Domain=127.0.0.1; Path=/";

// Ties the page to its server-side record. uuid appears in the hidden field and twice in the
// captcha address, as acid and uid. The _t field carries the token's name, not its value; the
// value travels in the cookie of that name, and LoginServiceHandler wants both back.
std::string LoginPageMarkup(const std::string& uuid, const std::string& tokenName) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>京东-欢迎登录</title>\n"
         "<link type=\"text/css\" rel=\"stylesheet\" href=\"/misc/css/login.css?t=20180412\">\n"
         "<script type=\"text/javascript\" src=\"/misc/js/jquery-1.6.4.js\"></script>\n"
         "<script type=\"text/javascript\">var pageConfig = { isLogin: false, loginType: 'c' };</script>\n"
         "</head>\n<body>\n<div class=\"w\"><div id=\"logo\"><a href=\"/\"><img src=\"/misc/img/logo-login.png\" "
         "alt=\"京东\" width=\"170\" height=\"60\"></a><b></b></div></div>\n"
         "<div id=\"content\"><div class=\"login-wrap\"><div class=\"w\"><div class=\"login-form\">\n"
         "<div class=\"login-tab login-tab-l\"><a href=\"javascript:void(0)\">扫码登录</a></div>\n"
         "<div class=\"login-tab login-tab-r\"><a href=\"javascript:void(0)\" class=\"checked\">账户登录</a></div>\n"
         "<div class=\"login-box\"><div class=\"mt tab-h\"></div><div class=\"msg-wrap\"><div class=\"msg-error hide\">"
         "<b></b></div></div>\n<div class=\"mc\"><div class=\"form\">\n"
         "<form id=\"formlogin\" method=\"post\" onsubmit=\"return false;\">\n"
         "<input type=\"hidden\" id=\"uuid\" name=\"uuid\" value=\"" + uuid + "\"/>\n"
         "<input type=\"hidden\" name=\"eid\" id=\"eid\" value=\"\" class=\"hide\"/>\n"
         "<input type=\"hidden\" name=\"fp\" id=\"sessionId\" value=\"\" class=\"hide\"/>\n"
         "<input type=\"hidden\" name=\"_t\" id=\"token\" value=\"" + tokenName + "\" class=\"hide\"/>\n"
         "<input type=\"hidden\" name=\"loginType\" id=\"loginType\" value=\"c\" class=\"hide\"/>\n"
         "<div class=\"item item-fore1\"><label for=\"loginname\" class=\"login-label name-label\"></label>"
         "<input id=\"loginname\" type=\"text\" class=\"itxt\" name=\"loginname\" tabindex=\"1\" autocomplete=\"off\" "
         "placeholder=\"邮箱/用户名/已验证手机\"/></div>\n"
         "<div class=\"item item-fore2\"><label class=\"login-label pwd-label\" for=\"nloginpwd\"></label>"
         "<input type=\"password\" id=\"nloginpwd\" name=\"nloginpwd\" class=\"itxt itxt-error\" tabindex=\"2\" "
         "autocomplete=\"off\" placeholder=\"密码\"/></div>\n"
         "<div class=\"item item-fore3\"><input type=\"text\" id=\"authcode\" class=\"itxt itxt02\" name=\"authcode\" "
         "tabindex=\"3\"/><img id=\"JD_Verification1\" class=\"verify-code\" src2=\"/verify/image?a=1&amp;acid=" + uuid +
         "&amp;uid=" + uuid + "\" title=\"看不清换一张\"/></div>\n"
         "<div class=\"item item-fore4\"><div class=\"safe\"><span><input id=\"autoLogin\" name=\"chkRememberMe\" "
         "type=\"checkbox\" class=\"jdcheckbox\" tabindex=\"3\"/><label>自动登录</label></span>"
         "<span class=\"forget-pw-safe\"><a href=\"/uc/fp\" class=\"\" target=\"_blank\">忘记密码</a></span></div></div>\n"
         "<div class=\"item item-fore5\"><div class=\"login-btn\"><a href=\"javascript:;\" class=\"btn-img btn-entry\" "
         "id=\"loginsubmit\" tabindex=\"6\">登&nbsp;&nbsp;&nbsp;&nbsp;录</a></div></div>\n"
         "</form>\n</div></div></div>\n<div class=\"coagent\"><ul><li><b></b><a href=\"javascript:void(0)\">QQ</a>"
         "<span class=\"line\">|</span></li><li><b></b><a href=\"javascript:void(0)\">微信</a></li></ul>"
         "<div class=\"regist-link\"><a href=\"/reg/person\" target=\"_blank\"><b></b>立即注册</a></div></div>\n"
         "</div></div></div></div>\n<div class=\"w\"><div id=\"footer-2013\"><div class=\"links\">"
         "<a rel=\"nofollow\" target=\"_blank\" href=\"/intro/about\">关于我们</a>|"
         "<a rel=\"nofollow\" target=\"_blank\" href=\"/contact\">联系我们</a></div>"
         "<div class=\"copyright\">Copyright&copy;2004-2018&nbsp;&nbsp;京东JD.com&nbsp;版权所有</div></div></div>\n"
         "</body>\n</html>\n";
}

// NewLoginPage fills page and returns the uuid under which the form and the captcha image find it
// again. The same tokenName goes into the markup and the cookie; if the two differed, no login
// from this page could succeed.
void LoginPageHandler(const httplib::Request&, httplib::Response& response, ShopContext& shop) {
  LoginPage page;
  const std::string uuid = shop.state.NewLoginPage(&page);
  // The first cookie has no leading underscore; the token cookie comes later, as on the real page.
  response.set_header("Set-Cookie", "alc=" + shop.state.RandomText(22, "0123456789abcdefABCDEF") + kCookieTail + "; HttpOnly");
  response.set_header("Set-Cookie", std::string("qr_t=c") + kCookieTail);
  // Both the name and the value of this cookie come from the page record, so a client cannot look
  // for a fixed name and has to read it from the _t field.
  response.set_header("Set-Cookie", page.tokenName + "=" + page.tokenValue + kCookieTail);
  // This cookie outlives the browser session: 31536000 seconds are 365 days.
  response.set_header("Set-Cookie", "guid=" + shop.state.RandomText(32, "0123456789abcdef") + kCookieTail +
                                        "; Max-Age=31536000");
  response.set_content(LoginPageMarkup(uuid, page.tokenName), kHtmlType);
}

// The answer depends on the option alone and ignores the posted account. LoginServiceHandler tests
// the same option, so what is announced here is also what it demands.
void ShowAuthCode(const httplib::Request&, httplib::Response& response, ShopContext& shop) {
  response.set_content(shop.options.captchaAlways ? "({\"verifycode\":true})" : "({\"verifycode\":false})",
                       "text/html;charset=utf-8");
}

// The key names the input at fault, so Failure("pwd", "x") gives ({"pwd":"x"}). Non-ASCII text is
// escaped, which keeps the body independent of the charset the client assumes.
std::string Failure(std::string_view field, std::string_view message) {
  return "({\"" + std::string(field) + "\":\"" + EscapeNonAscii(message) + "\"})";
}

// Checks in order the page, its token, the captcha and the account, and answers with the first
// failure. The session is created after all of them pass, so a refused login leaves no session
// behind.
void LoginServiceHandler(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const auto query = SplitQuery(RawQuery(request));
  const auto form = SplitQuery(request.body);
  const std::string uuid = FormValue(query, "uuid", false);
  const std::string formUuid = FormValue(form, "uuid", true);
  const std::optional<LoginPage> page = shop.state.FindLoginPage(uuid);
  // The uuid comes twice, in the address and in the form. Both must agree and name a page that is
  // still known; an empty one is refused even if both are empty.
  if (uuid.empty() || formUuid != uuid || !page) {
    response.set_content(Failure("_t", "页面已失效，请刷新页面后重新登录"), "text/html;charset=utf-8");
    return;
  }
  // page is a copy, so it stays usable below. Because the record is dropped before the remaining
  // checks, a wrong captcha or password also uses it up and the client must load a new login page.
  shop.state.DropLoginPage(uuid);  // one attempt per login page
  const std::string token = FormValue(form, "_t", true);
  // The form proves that the client read the page, and the cookie proves that it kept the cookies
  // from the same visit; one without the other is refused.
  if (token != page->tokenName || CookieValue(request, page->tokenName) != page->tokenValue) {
    response.set_content(Failure("_t", "页面已失效，请刷新页面后重新登录"), "text/html;charset=utf-8");
    return;
  }
  const std::string authcode = FormValue(form, "authcode", true);
  // With the option off, a submitted authcode is ignored, whatever it contains.
  if (shop.options.captchaAlways) {
    if (authcode.empty()) {
      response.set_content(Failure("emptyAuthcode", "请输入验证码"), "text/html;charset=utf-8");
      return;
    }
    // An empty stored code means there is nothing to compare with, so it is refused outright.
    // Otherwise letter case does not matter: "aB3d" matches "AB3D".
    if (page->captchaCode.empty() || LowerAscii(authcode) != LowerAscii(page->captchaCode)) {
      response.set_content(Failure("authcode", "验证码不正确或验证码已过期"), "text/html;charset=utf-8");
      return;
    }
  }
  const std::string account = FormValue(form, "loginname", true);
  const std::string password = FormValue(form, "nloginpwd", true);
  if (account.empty()) {
    response.set_content(Failure("username", "请输入账户名"), "text/html;charset=utf-8");
    return;
  }
  // An extra login is one string with a colon between its parts: account "u1" with password "pw"
  // matches the entry "u1:pw". The comparison is exact, including case.
  const bool extra = std::find(shop.options.extraLogins.begin(), shop.options.extraLogins.end(),
                               account + ":" + password) != shop.options.extraLogins.end();
  // An extra login is accepted alongside the main account, not in place of it. An unknown account
  // and a wrong password get the same message.
  if (!extra && (account != shop.options.account || password != shop.options.password)) {
    response.set_content(Failure("pwd", "账户名与密码不匹配，请重新输入"), "text/html;charset=utf-8");
    return;
  }
  std::vector<std::int64_t> history;
  for (const Activity& ended : shop.Goods()->Ended()) history.push_back(ended.id);
  std::reverse(history.begin(), history.end());  // oldest first
  // The session starts with the ended activities as its past applications, so a new login already
  // has a history to page through. The returned text becomes the thor cookie below.
  const std::string session = shop.state.NewSession(account, history);
  // Encoded because an account may hold non-ASCII characters or a semicolon, which would end the
  // cookie early. The same text serves the pin, unick, _tp and _pst cookies.
  const std::string pin = PercentEncode(account);
  // set_header adds a line instead of replacing the last one, so these calls produce separate
  // Set-Cookie headers. This value has 31 characters, the fixed 1 and 30 drawn ones, and lasts
  // 2592000 seconds, or 30 days.
  response.set_header("Set-Cookie", "TrackID=1" + shop.state.RandomText(30, "0123456789abcdefghijklmnopqrstuvwxyz") +
                                        kCookieTail + "; Max-Age=2592000");
  response.set_header("Set-Cookie", std::string("thor=") + session + kCookieTail + "; HttpOnly");
  response.set_header("Set-Cookie", "pinId=" + shop.state.RandomText(22, "0123456789ABCDEFabcdef") + kCookieTail);
  response.set_header("Set-Cookie", "pin=" + pin + kCookieTail);
  response.set_header("Set-Cookie", "unick=" + pin + kCookieTail);
  response.set_header("Set-Cookie", std::string("ceshi3.com=000") + kCookieTail);
  response.set_header("Set-Cookie", "_tp=" + pin + kCookieTail);
  response.set_header("Set-Cookie", "_pst=" + pin + kCookieTail);
  // The login page's QR marker is withdrawn, as the shop does after a password login.
  response.set_header("Set-Cookie", std::string("qr_t=deleted") + kCookieTail + "; Expires=Thu, 01-Jan-1970 00:00:01 GMT");
  response.set_content("({\"success\":\"http://127.0.0.1/\"})", "text/html;charset=utf-8");
}

// acid is the uuid that the login page put into the image address. The code is stored under it
// before the picture is drawn, so the login form can be checked as soon as the client has the
// image.
void CaptchaImage(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const auto query = SplitQuery(RawQuery(request));
  const std::string uuid = FormValue(query, "acid", false);
  // A code set in the options makes the picture's text predictable; when it is empty, four
  // characters are drawn for each request.
  std::string code = shop.options.captchaCode;
  if (code.empty()) code = shop.state.RandomText(4, kCaptchaAlphabet);
  shop.state.SetCaptchaCode(uuid, code);
  // Keeps a client from reusing an old picture whose code may no longer be the stored one.
  response.set_header("Cache-Control", "no-cache");
  // The extra random number goes to the drawing separately from the code, so it has no influence
  // on which answer is accepted.
  response.set_content(DrawCaptchaPng(code, shop.state.RandomNumber()), "image/png");
}

}  // namespace

// The handlers keep a reference to shop, so the context must outlive the server. Both captcha
// query and login form are registered for POST; a GET to either finds no handler here.
void RegisterLoginService(httplib::Server& server, ShopContext& shop) {
  server.Get("/new/login.aspx",
             [&shop](const httplib::Request& q, httplib::Response& r) { LoginPageHandler(q, r, shop); });
  server.Post("/uc/showAuthCode", [&shop](const httplib::Request& q, httplib::Response& r) { ShowAuthCode(q, r, shop); });
  server.Post("/uc/loginService",
              [&shop](const httplib::Request& q, httplib::Response& r) { LoginServiceHandler(q, r, shop); });
}

// Runs on a server of its own but must be given the same ShopContext as the login service, because
// the code stored here is read back there.
void RegisterCaptchaService(httplib::Server& server, ShopContext& shop) {
  server.Get("/verify/image", [&shop](const httplib::Request& q, httplib::Response& r) { CaptchaImage(q, r, shop); });
}

}  // namespace bexol::demoshop
