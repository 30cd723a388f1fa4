// The login request itself, as a scripted https peer reads it: the query, the form fields
// in their order, and a transport failure, which leaves the session empty.
#include <gtest/gtest.h>

#include <memory>

#include "account/login_session.h"
#include "app/main_window.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "text/convert.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;

class LoginRequestTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::TestCertificate certificate = testsupport::MakeCertificate("bexol login peer");
  std::unique_ptr<LoopbackServer> peer;
  std::unique_ptr<Context> context;
  MainWindow window;

  void SetUp() override {
    ASSERT_FALSE(certificate.certificatePem.empty());
    peer = std::make_unique<LoopbackServer>(&certificate);
    ASSERT_TRUE(peer->Started());
    const std::string host = "127.0.0.1:" + std::to_string(peer->Port());
    dir.Write("bexol-site.ini", "[site]\nlogin=" + host + "\ncaptcha=" + host + "\nca_file=" +
                                    dir.Write("ca.pem", certificate.certificatePem) + "\n");
    context = std::make_unique<Context>(dir.Path().string(), SecretKeyFiles{dir.File("key"), dir.File("machine-id")});
    context->LoadSiteSettings();
    context->SetLoginUuid("u-1 2");
    context->SetLoginToken("_ntAB");
    context->Cookies().ReplaceWith("guid=g; _ntAB=t");
    window.SetControlText(controls::kAccountBox, " bob ");
    window.SetControlText(controls::kPasswordBox, "p&w=1+%");
    window.SetControlText(controls::kCaptchaBox, "C1");
  }

  // The request line and the body of the n-th request.
  std::pair<std::string, std::string> Request(size_t n) {
    const std::vector<std::string> requests = peer->Requests();
    if (n >= requests.size()) return {};
    const std::string& raw = requests[n];
    return {raw.substr(0, raw.find("\r\n")), raw.substr(raw.find("\r\n\r\n") + 4)};
  }
};

TEST_F(LoginRequestTest, SendsTheQueryAndTheFormFieldsInOrder) {
  peer->Enqueue(ScriptedAnswer::Ok(R"(({"success":"http://127.0.0.1/"}))", "Set-Cookie: thor=s1\r\n"));
  SubmitLogin(*context, window);
  ASSERT_EQ(peer->RequestCount(), 1u);
  const auto [line, body] = Request(0);
  ASSERT_EQ(line.rfind("POST /uc/loginService?uuid=u-1%202&r=0.", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 22), "&version=2015 HTTP/1.1");
  const std::vector<std::string> fields = Split(body, "&");
  ASSERT_EQ(fields.size(), 9u) << body;
  const char* names[] = {"uuid=", "eid=", "fp=", "_t=", "loginType=", "loginname=", "nloginpwd=", "chkRememberMe=", "authcode="};
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].rfind(names[i], 0), 0u) << fields[i];
  EXPECT_EQ(fields[0], "uuid=u-1+2");
  EXPECT_EQ(fields[1].size(), 4u + 90u);
  EXPECT_EQ(fields[2].size(), 3u + 32u);
  EXPECT_EQ(fields[3], "_t=_ntAB");
  EXPECT_EQ(fields[4], "loginType=c");
  EXPECT_EQ(fields[5], "loginname=bob");
  EXPECT_EQ(fields[6], "nloginpwd=p%26w%3D1%2B%25");
  EXPECT_EQ(fields[7], "chkRememberMe=");
  EXPECT_EQ(fields[8], "authcode=C1");
  EXPECT_EQ(context->Cookies().Text(), "thor=s1");
  EXPECT_FALSE(window.IsEnabled(controls::kLoginButton));
}

TEST_F(LoginRequestTest, ATransportFailureEmptiesTheSessionAndRefreshes) {
  ScriptedAnswer cut;
  cut.kind = ScriptedAnswer::Kind::CloseWithoutAnswer;
  peer->Enqueue(cut);
  peer->SetDefault(ScriptedAnswer::Ok("({\"verifycode\":false})"));
  SubmitLogin(*context, window);
  EXPECT_EQ(context->Cookies().Text(), "");
  EXPECT_EQ(window.ControlText(controls::kLogBox), Gbk("登录失败！！！\r\n刷新-无需验证码\r\n"));
  EXPECT_EQ(Request(1).first, "GET /new/login.aspx HTTP/1.1") << "the refresh follows";
  EXPECT_TRUE(window.IsEnabled(controls::kLoginButton));
}

}  // namespace
}  // namespace bexol
