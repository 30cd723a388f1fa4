// The login service over TLS: page, token cookie, captcha, form check, session cookies.
#include <gtest/gtest.h>

#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

// What the program shows of a failed login: the \u escapes decoded, non-ASCII characters kept.
std::string ChineseOf(const std::string& answer) {
  std::string text;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    // The length check keeps an escape cut off at the end of the answer from being read as four
    // digits.
    if (answer.compare(i, 2, "\\u") == 0 && i + 6 <= answer.size()) {
      const unsigned code = static_cast<unsigned>(std::stoul(answer.substr(i + 2, 4), nullptr, 16));
      if (code >= 0x800) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
      }
      // Together with the loop's own step this moves past all six characters of the escape.
      i += 5;
    } else if (static_cast<unsigned char>(answer[i]) >= 0x80) {
      text += answer[i];
    }
  }
  return text;
}

// Values that tie the later requests to one opened login page: the captcha and the form both send
// back its uuid and its cookies.
struct LoginPageState {
  std::string uuid;
  std::string cookies;
  std::string token;
};

LoginPageState OpenLoginPage(const DemoShop& shop) {
  const Answer page = GetTls(shop, shop.Addresses().login, "/new/login.aspx");
  EXPECT_EQ(page.status, 200);
  LoginPageState state;
  state.uuid = TextBetween(page.body, "name=\"uuid\" value=\"", "\"");
  state.cookies = MergeCookies("", page.setCookies);
  // The token is the name of a cookie, not its value: "a=1; _abc=9" gives "_abc". The search needs
  // a cookie in front of it, so the token's cookie must not come first. If none is found, "_"
  // alone is left.
  state.token = "_" + TextBetween(state.cookies, "; _", "=");
  return state;
}

Answer Submit(const DemoShop& shop, const LoginPageState& page, const std::string& account,
              const std::string& password, const std::string& captcha, const std::string& token) {
  // Account, password, token and captcha are encoded because characters such as & = + % would
  // otherwise split or change the form fields.
  const std::string form = "uuid=" + page.uuid + "&eid=ABC&fp=0123&_t=" + Encode(token) +
                           "&loginType=c&loginname=" + Encode(account) + "&nloginpwd=" + Encode(password) +
                           "&chkRememberMe=&authcode=" + Encode(captcha);
  return PostTls(shop, shop.Addresses().login, "/uc/loginService?uuid=" + page.uuid + "&r=0.123&version=2015",
                 form, page.cookies);
}

// Returns void because the ASSERT macros can leave only such a function. The comparison checks the
// eight-byte PNG signature, not the picture itself.
void FetchCaptcha(const DemoShop& shop, const LoginPageState& page) {
  const Answer image = GetTls(shop, shop.Addresses().captcha,
                              "/verify/image?a=1&acid=" + page.uuid + "&uid=" + page.uuid + "&yys=1523671200000",
                              page.cookies);
  ASSERT_EQ(image.status, 200);
  ASSERT_GT(image.body.size(), 8u);
  EXPECT_EQ(image.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(DemoShopLogin, PageGivesUuidAndTokenCookieAfterAPlainFirstCookie) {
  auto shop = StartShop(ShopOptions{});
  const Answer page = GetTls(*shop, shop->Addresses().login, "/new/login.aspx");
  ASSERT_EQ(page.status, 200);
  // Checked first because the next line reads an element by index.
  ASSERT_GE(page.setCookies.size(), 3u);
  EXPECT_NE(page.setCookies[0][0], '_');
  const LoginPageState first = OpenLoginPage(*shop);
  const LoginPageState second = OpenLoginPage(*shop);
  // 36 characters is the length of a uuid written with its hyphens.
  EXPECT_EQ(first.uuid.size(), 36u);
  EXPECT_NE(first.uuid, second.uuid);
  EXPECT_GT(first.token.size(), 1u);
  EXPECT_NE(first.token, second.token);
}

TEST(DemoShopLogin, CaptchaQueryFollowsTheOption) {
  for (bool always : {true, false}) {
    SCOPED_TRACE(always);
    ShopOptions options;
    options.captchaAlways = always;
    auto shop = StartShop(options);
    const Answer answer = PostTls(*shop, shop->Addresses().login, "/uc/showAuthCode?r=0.42&version=2015", "");
    ASSERT_EQ(answer.status, 200);
    // The answer must contain "false" exactly when the captcha is switched off.
    EXPECT_EQ(answer.body.find("false") == std::string::npos, always) << answer.body;
  }
}

TEST(DemoShopLogin, FailuresAnswerEscapedChineseAndSuccessSetsSessionCookies) {
  ShopOptions options;
  options.captchaCode = "K7PX";
  options.account = "试用达人";
  options.password = "p&s=w+d%1";
  auto shop = StartShop(options);
  struct Case {
    const char* label;
    std::string account, password, captcha;
    bool useToken;
    const char* message;
  };
  // Each case is wrong in one point, so its message names the check that refused it. The
  // wrong-password case sends the code in lower case and must get past the captcha check, which
  // shows that case is ignored.
  const Case cases[] = {
      {"empty captcha", options.account, options.password, "", true, "请输入验证码"},
      {"wrong captcha", options.account, options.password, "ABCD", true, "验证码不正确"},
      {"wrong password", options.account, "guess", "k7px", true, "账户名与密码不匹配"},
      {"wrong token", options.account, options.password, "K7PX", false, "页面已失效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case opens a page of its own, since a page used by an earlier case would be refused
    // for that reason instead.
    const LoginPageState page = OpenLoginPage(*shop);
    FetchCaptcha(*shop, page);
    const Answer answer = Submit(*shop, page, c.account, c.password, c.captcha, c.useToken ? page.token : "_x");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.find("success"), std::string::npos);
    EXPECT_NE(answer.body.find("\\u"), std::string::npos) << answer.body;
    // Read as unsigned char, because bytes from 0x80 up would be negative in a signed char and
    // pass the comparison.
    for (unsigned char ch : answer.body) EXPECT_LT(ch, 0x80) << "written as escapes";
    EXPECT_NE(ChineseOf(answer.body).find(c.message), std::string::npos) << answer.body;
    EXPECT_TRUE(answer.setCookies.empty());
  }
  const LoginPageState page = OpenLoginPage(*shop);
  FetchCaptcha(*shop, page);
  // The mixed-case code must be accepted for the code K7PX.
  const Answer answer = Submit(*shop, page, options.account, options.password, "k7pX", page.token);
  EXPECT_NE(answer.body.find("success"), std::string::npos) << answer.body;
  const std::string session = MergeCookies("", answer.setCookies);
  EXPECT_NE(session.find("thor="), std::string::npos);
  EXPECT_EQ(session.find("alc="), std::string::npos) << "the login page's cookies are not set again";
  // A login page serves one attempt.
  const Answer again = Submit(*shop, page, options.account, options.password, "K7PX", page.token);
  EXPECT_EQ(again.body.find("success"), std::string::npos);
}

TEST(DemoShopLogin, WithoutCaptchaTheCodeIsNotChecked) {
  ShopOptions options;
  options.captchaAlways = false;
  auto shop = StartShop(options);
  // No captcha image is fetched and the code is left empty, so success here depends on the
  // account, the password and the token. The account options keep their defaults, which these two
  // values must match.
  const LoginPageState page = OpenLoginPage(*shop);
  const Answer answer = Submit(*shop, page, "demo", "demo-pass", "", page.token);
  EXPECT_NE(answer.body.find("success"), std::string::npos) << answer.body;
}

}  // namespace
}  // namespace bexol::demoshop::testing
