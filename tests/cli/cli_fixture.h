#pragma once
// A demo shop in this process and bexol-cli runs against it, each a process of its own,
// with the configuration and data homes in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../demoshop/shop_fixture.h"
#include "cli/cli_process.h"
#include "support/temp_dir.h"

namespace bexol::testing {

inline constexpr const char* kCaptcha = "ABCD";

class CliTest : public ::testing::Test {
 protected:
  testsupport::TempDir home;
  std::unique_ptr<demoshop::DemoShop> shop;

  void StartShop(demoshop::ShopOptions options = {}) {
    options.siteFile = home.File("site.ini");
    options.captchaCode = kCaptcha;
    options.quiet = true;
    shop = demoshop::testing::StartShop(options);
  }
  std::vector<std::string> Environment() const {
    return {"XDG_CONFIG_HOME=" + home.File("config"), "XDG_DATA_HOME=" + home.File("data")};
  }
  std::string ProfileFolder(const std::string& profile = "default") const {
    return home.File("config") + "/bexol/" + profile;
  }
  // The command with the site file and the profile added.
  CliResult Cli(std::vector<std::string> arguments, const std::string& input = "",
                const std::string& profile = "default") {
    arguments.insert(arguments.end(), {"--site-file", home.File("site.ini"), "--profile", profile});
    return RunCli(arguments, Environment(), input);
  }
  std::unique_ptr<CliProcess> StartCli(std::vector<std::string> arguments, const std::string& profile = "default") {
    arguments.insert(arguments.end(), {"--site-file", home.File("site.ini"), "--profile", profile});
    return std::make_unique<CliProcess>(arguments, Environment(), "");
  }
  // Logs the profile in with the password from a file and the captcha code from a pipe.
  void LogIn(const std::string& profile = "default", const std::string& account = "demo",
             const std::string& password = "demo-pass") {
    const std::string file = home.Write("password-" + profile, password + "\n");
    const CliResult r = Cli({"login", "--account", account, "--password-file", file}, std::string(kCaptcha) + "\n", profile);
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

}  // namespace bexol::testing
