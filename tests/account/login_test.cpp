// The login against the demo shop, clicked through the real main window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include <memory>
#include <set>

#include "app/handlers.h"
#include "app/main_window.h"
#include "context/context.h"
#include "demo-shop/demo_shop.h"
#include "settings/protected_secret.h"
#include "support/temp_dir.h"
#include "text/convert.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

constexpr const char* kCode = "K7P2";

std::set<std::string> CookieNames(const std::string& text) {
  std::set<std::string> names;
  for (const std::string& pair : Split(text, "; ")) names.insert(pair.substr(0, pair.find('=')));
  return names;
}

class LoginTest : public ::testing::Test {
 protected:
  testsupport::TempDir settingsDir;
  std::unique_ptr<demoshop::DemoShop> shop;
  std::unique_ptr<Context> context;
  std::unique_ptr<MainWindow> window;

  void Open(demoshop::ShopOptions options) {
    settingsDir.Write("machine-id", "0123456789abcdef\n");
    options.siteFile = settingsDir.File("bexol-site.ini");
    options.captchaCode = kCode;
    options.quiet = true;
    shop = std::make_unique<demoshop::DemoShop>(std::move(options));
    std::string error;
    ASSERT_TRUE(shop->Start(&error)) << error;
    context = std::make_unique<Context>(settingsDir.Path().string(),
                                        SecretKeyFiles{settingsDir.File("key/password.key"), settingsDir.File("machine-id")});
    context->LoadSiteSettings();
    window = std::make_unique<MainWindow>();
    BindLoginHandlers(*context, *window);
  }

  void Click(const char* name) {
    auto* button = window->findChild<QAbstractButton*>(QString::fromUtf8(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }

  void Type(const std::string& account, const std::string& password, const std::string& captcha) {
    window->SetControlText("编辑框7", account);
    window->SetControlText("编辑框6", password);
    window->SetControlText("编辑框5", captcha);
  }

  std::string Log() { return window->ControlText("编辑框4"); }
  bool PictureShown() { return !window->findChild<QLabel*>("图片框1")->pixmap().isNull(); }
};

TEST_F(LoginTest, WrongCaptchaFailsAndRefreshesThenTheRightOneLogsIn) {
  Open({});
  Click("按钮2");
  EXPECT_EQ(Log(), Gbk("刷新-需验证码\r\n"));
  EXPECT_TRUE(PictureShown());
  const std::string firstUuid = context->LoginUuid();
  EXPECT_EQ(firstUuid.size(), 36u);
  EXPECT_EQ(context->LoginToken().substr(0, 3), "_nt");
  EXPECT_TRUE(CookieNames(context->Cookies().Text()).count("guid"));

  Type("demo", "demo-pass", "XXXX");
  Click("按钮1");
  EXPECT_EQ(Log(), Gbk("刷新-需验证码\r\n登录失败！！！验证码不正确或验证码已过期\r\n刷新-需验证码\r\n"));
  EXPECT_NE(context->LoginUuid(), firstUuid);
  EXPECT_TRUE(window->IsEnabled("按钮1"));
  EXPECT_FALSE(window->IsEnabled("按钮3"));
  EXPECT_EQ(context->Settings().ReadSetting("user", "uid"), "");

  window->SetControlText("编辑框5", kCode);
  Click("按钮1");
  EXPECT_EQ(Log().substr(Log().rfind("\r\n", Log().size() - 3) + 2), Gbk("登录成功！！！\r\n"));
  EXPECT_FALSE(window->IsEnabled("按钮1"));
  EXPECT_TRUE(window->IsEnabled("按钮3"));
  EXPECT_EQ(context->Settings().ReadSetting("user", "uid"), "demo");
  EXPECT_EQ(context->Settings().ReadSetting("user", "pwd").rfind(kProtectedSecretMarker, 0), 0u);
  EXPECT_EQ(context->Settings().ReadPassword(), "demo-pass");
  // Exactly the login answer's cookies: the page's (alc, guid, the token, the withdrawn qr_t) are gone.
  EXPECT_EQ(CookieNames(context->Cookies().Text()),
            (std::set<std::string>{"TrackID", "thor", "pinId", "pin", "unick", "ceshi3.com", "_tp", "_pst"}));
  EXPECT_EQ(Log().find("demo-pass"), std::string::npos);
}

TEST_F(LoginTest, FormCharactersInThePasswordAndATrimmedAccount) {
  demoshop::ShopOptions options;
  options.password = "p&a=s+s% w%41";
  options.captchaAlways = false;
  Open(options);
  const std::string typed = Gbk("　demo ");  // a full-width and an ASCII space around it
  Type(typed, options.password, "");
  Click("按钮2");
  EXPECT_EQ(Log(), Gbk("刷新-无需验证码\r\n"));
  EXPECT_FALSE(PictureShown());
  Click("按钮1");
  EXPECT_EQ(Log(), Gbk("刷新-无需验证码\r\n登录成功！！！\r\n"));
  EXPECT_NE(settingsDir.Read("bexol.ini").find("uid=" + typed), std::string::npos) << "saved untrimmed";
  EXPECT_EQ(context->Settings().ReadPassword(), options.password);
  EXPECT_FALSE(window->IsEnabled("按钮1"));
}

}  // namespace
}  // namespace bexol
