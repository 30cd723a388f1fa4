#include "account/login_session.h"

#include "account/random_draws.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/cookie_text.h"
#include "web/encoding.h"
#include "web/hash_hex.h"
#include "web/http_client.h"
#include "web/time_random.h"
#include "web/url_text.h"

namespace bexol {
namespace {

constexpr int kGet = 0;
constexpr int kPost = 1;
constexpr int kEidLength = 90;

// An address on one of the login's https sites; a site left out of the site file is never contacted.
std::string SiteUrl(std::string_view host, std::string_view pathAndQuery) {
  return Context::SiteUrl(true, host, pathAndQuery);
}

// Every request here sends the session cookies and folds the answer's cookies into them.
HttpOptions SessionRequest(Context& context, int method) {
  HttpOptions options;
  options.method = method;
  options.cookies = &context.Cookies();
  options.settings = context.Web();
  return options;
}

bool Contains(std::string_view text, std::string_view needle) { return FindText(text, needle) != kNotFound; }

}  // namespace

void MarkLoginLost(Context& context, Desk& desk) {
  context.SetLoginLost(true);
  desk.AppendLog(Gbk("登录已失效，请重新登录\r\n"));
  desk.SetEnabled(controls::kLoginButton, true);
  desk.SetEnabled(controls::kOneStopButton, false);
  context.ReportLoginLost();
}

std::string LoginTokenOf(std::string_view cookieText) { return "_" + TextBetween(cookieText, "; _", "="); }

void RefreshLoginPage(Context& context, Desk& desk) {
  const SiteSettings& sites = context.Sites();
  const std::string page =
      Utf8BytesToGbk(HttpClient(SiteUrl(sites.login, "/new/login.aspx"), SessionRequest(context, kGet)));
  context.SetLoginUuid(TextBetween(page, "name=\"uuid\" value=\"", "\""));
  context.SetLoginToken(LoginTokenOf(context.Cookies().Text()));

  const std::string query = "/uc/showAuthCode?r=" + RandomFractionText() + "&version=2015";
  const std::string needed = Utf8BytesToGbk(HttpClient(SiteUrl(sites.login, query), SessionRequest(context, kPost)));
  if (Contains(needed, "false")) {
    desk.AppendLog(Gbk("刷新-无需验证码\r\n"));
    return;
  }
  // The uuid comes from a page: it goes into the address as a query value.
  const std::string uuid = PercentEncode(context.LoginUuid());
  const std::string image = "/verify/image?a=1&acid=" + uuid + "&uid=" + uuid + "&yys=" + TimeStampText();
  desk.SetCaptchaPicture(HttpClient(SiteUrl(sites.captcha, image), SessionRequest(context, kGet)));
  desk.AppendLog(Gbk("刷新-需验证码\r\n"));
}

void SubmitLogin(Context& context, Desk& desk) {
  const std::string eid = AsciiUpper(RandomAlnumText(kEidLength));
  const std::string fp = AsciiLower(HashHex(TimeStampText(), HashAlgorithm::Md5, 16));
  const std::string typedAccount = desk.ControlText(controls::kAccountBox);
  const std::string password = desk.ControlText(controls::kPasswordBox);
  const std::string captcha = desk.ControlText(controls::kCaptchaBox);
  const std::string uuid = context.LoginUuid();

  // Every value is form-encoded, so a password holding "&", "=", "+", "%" or a space arrives whole.
  HttpOptions options = SessionRequest(context, kPost);
  options.body = "uuid=" + FormEncode(uuid) + "&eid=" + FormEncode(eid) + "&fp=" + FormEncode(fp) +
                 "&_t=" + FormEncode(context.LoginToken()) + "&loginType=c&loginname=" +
                 FormEncode(Trim(typedAccount)) + "&nloginpwd=" + FormEncode(password) +
                 "&chkRememberMe=&authcode=" + FormEncode(captcha);
  // The answer's cookies replace the session whole.
  options.receivedCookies = &context.Cookies();
  const std::string url = SiteUrl(context.Sites().login, "/uc/loginService?uuid=" + PercentEncode(uuid) +
                                                             "&r=" + RandomFractionText() + "&version=2015");
  const std::string answer = HttpClient(url, options);

  if (!Contains(answer, "success")) {
    // What is left after decoding is the service's message in Chinese, without the JSON around it.
    desk.AppendLog(Gbk("登录失败！！！") + NonAsciiCharacters(DecodeUnicodeEscapes(answer), false) + "\r\n");
    RefreshLoginPage(context, desk);
    return;
  }
  desk.AppendLog(Gbk("登录成功！！！\r\n"));
  context.SetLoginLost(false);
  context.Settings().WriteSetting("user", "uid", typedAccount);
  context.Settings().WritePassword(password);
  desk.SetEnabled(controls::kOneStopButton, true);
  desk.SetEnabled(controls::kLoginButton, false);
}

}  // namespace bexol
