// The command line, the site file and the certificate.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ranges>
#include <sstream>

#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

// Splits at the first equals sign, so values may contain more of them. Lines without one are
// ignored, and a repeated key keeps its last value. If the file cannot be opened, the first line
// stays empty and the section check fails.
std::map<std::string, std::string> ReadSiteFile(const std::string& path) {
  std::ifstream file(path);
  std::map<std::string, std::string> values;
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "[site]");
  while (std::getline(file, line)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

TEST(DemoShopSetup, CommandLineOptions) {
  const auto parsed = ParseCommandLine({"--site-file", "/tmp/x.ini", "--pages", "3", "--items-per-page", "7",
                                        "--latency-ms", "5", "--connect-latency-ms", "7", "--captcha", "never", "--captcha-code", "AB12",
                                        "--account", "a", "--password", "p w", "--price-captcha-after", "4",
                                        "--fail-rate", "0.25", "--seed", "99", "--min-apply-interval-ms", "1000",
                                        "--daily-cap", "5", "--throttle-burst", "6", "--forbid-after", "7"});
  // Stops here on a refused command line, since the next line dereferences the optional.
  ASSERT_TRUE(parsed.options);
  const ShopOptions& o = *parsed.options;
  EXPECT_EQ(o.siteFile, "/tmp/x.ini");
  EXPECT_EQ(o.pages, 3);
  EXPECT_EQ(o.itemsPerPage, 7);
  EXPECT_EQ(o.latencyMs, 5);
  EXPECT_EQ(o.connectLatencyMs, 7);
  EXPECT_FALSE(o.captchaAlways);
  EXPECT_EQ(o.captchaCode, "AB12");
  EXPECT_EQ(o.account, "a");
  // A value with a space stays whole, because each argument is already a separate string.
  EXPECT_EQ(o.password, "p w");
  EXPECT_EQ(o.priceCaptchaAfter, 4);
  EXPECT_DOUBLE_EQ(o.failRate, 0.25);
  EXPECT_EQ(o.seed, 99u);
  EXPECT_EQ(o.minApplyIntervalMs, 1000);
  EXPECT_EQ(o.dailyCap, 5);
  EXPECT_EQ(o.throttleBurst, 6);
  EXPECT_EQ(o.forbidAfter, 7);

  // The first two cases leave out the site file. The others all supply one, so their refusal comes
  // from the option that follows: a bad value, a missing value or an unknown name.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--pages", "3"},
      {"--site-file", "x", "--pages", "-1"},
      {"--site-file", "x", "--connect-latency-ms", "-5"},
      {"--site-file", "x", "--captcha", "sometimes"},
      {"--site-file", "x", "--fail-rate", "1.5"},
      {"--site-file", "x", "--seed"},
      {"--site-file", "x", "--app-key", "lower0123456789abcdef0123456789ab"},
      {"--site-file", "x", "--bogus", "1"},
  };
  for (const auto& arguments : refused) {
    const auto result = ParseCommandLine(arguments);
    EXPECT_FALSE(result.options) << ::testing::PrintToString(arguments);
    // Refusal is told apart from a request for help by the exit code: 2 here, 0 for --help.
    EXPECT_EQ(result.exitCode, 2);
  }
  EXPECT_EQ(ParseCommandLine({"--help"}).exitCode, 0);
}

// Each new connection waits before its first answer (a lower bound only: no timing claim).
TEST(DemoShopSetup, ConnectLatencyHoldsBackANewConnection) {
  ShopOptions options;
  options.connectLatencyMs = 300;
  auto shop = StartShop(options);
  // Taken after the shop has started, so startup time cannot satisfy the bound. Get builds a new
  // client, which puts a fresh connection inside the measured span.
  const auto start = std::chrono::steady_clock::now();
  const Answer answer = Get(shop->Addresses().trial, "/activity/getActivityList?page=1");
  EXPECT_EQ(answer.status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(DemoShopSetup, SiteFileNamesEveryListenerAndTheCertificateVerifies) {
  TempFolder folder;
  ShopOptions options;
  options.siteFile = folder.Path() + "/bexol-site.ini";
  options.likePicture = "/tmp/like.png";
  // StartShop takes its options by value, so options.siteFile is still usable afterwards.
  auto shop = StartShop(options);
  const auto site = ReadSiteFile(options.siteFile);
  // Names each absent key in the test output before at() below would throw for it.
  for (const char* key : {"trial", "price", "login", "captcha", "coupon", "counter", "notice", "app_key",
                          "app_secret", "notice_sign", "ca_file", "like_picture"}) {
    EXPECT_TRUE(site.count(key)) << key;
  }
  const ShopAddresses& a = shop->Addresses();
  EXPECT_EQ(site.at("trial"), "127.0.0.1:" + std::to_string(a.trial));
  EXPECT_EQ(site.at("login"), "127.0.0.1:" + std::to_string(a.login));
  // The counter entry points to the listener whose port is kept in the data field.
  EXPECT_EQ(site.at("counter"), "127.0.0.1:" + std::to_string(a.data));
  EXPECT_EQ(site.at("app_key").size(), 32u);
  EXPECT_EQ(site.at("app_secret").size(), 63u);
  EXPECT_EQ(site.at("notice_sign").size(), 32u);
  EXPECT_EQ(site.at("like_picture"), "/tmp/like.png");
  EXPECT_EQ(site.at("ca_file"), shop->CaFile());
  EXPECT_TRUE(std::filesystem::exists(shop->CaFile()));
  // The site file must be the only entry in the folder, which also means that the CA file is kept
  // elsewhere. The transform returns each path by value, and the const reference keeps that
  // temporary alive for the loop body.
  for (const std::string& file : std::filesystem::directory_iterator(folder.Path()) |
                                      std::views::transform([](const auto& e) { return e.path().string(); })) {
    EXPECT_EQ(file, options.siteFile) << "no temporary file is left";
  }
  // A verifying client accepts the certificate by address and by name.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    // Both hosts lead to the same listener. Verification also compares the host with the
    // certificate, so the certificate has to cover the address as well as the name.
    httplib::SSLClient client(host, a.login);
    client.set_ca_cert_path(shop->CaFile().c_str());
    client.enable_server_certificate_verification(true);
    const auto result = client.Get("/new/login.aspx");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
  }
  // The counter-check: without a usable CA file the same request must fail, which shows that the
  // successes above depended on the shop's CA file.
  httplib::SSLClient untrusting("127.0.0.1", a.login);
  untrusting.enable_server_certificate_verification(true);
  untrusting.set_ca_cert_path("/nonexistent.pem");
  EXPECT_FALSE(untrusting.Get("/new/login.aspx"));
  // Copied before the reset, because the shop can no longer be asked for the path once it is
  // destroyed.
  const std::string caFile = shop->CaFile();
  shop.reset();
  EXPECT_FALSE(std::filesystem::exists(caFile)) << "the private key folder goes with the shop";
}

TEST(DemoShopSetup, CouponPagesThenNone) {
  ShopOptions options;
  options.couponPages = 2;
  auto shop = StartShop(options);
  // Page 3 lies one past the two configured pages. It must hold no coupons, so the inner loop does
  // not run for it.
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const auto coupons = AllByClass(Get(shop->Addresses().coupon, "/coupons.html?page=" + std::to_string(page)).body,
                                    "div", "quan-item quan-d-item quan-item-acoupon ");
    EXPECT_EQ(coupons.size(), page <= 2 ? 12u : 0u);
    for (const Element& coupon : coupons) {
      // Find writes an end position on success and needs a valid pointer, though no later search
      // here uses the value.
      std::size_t ignored = 0;
      const std::string face =
          PageReader::InnerText(PageReader::Find(coupon.content, "strong", "class=\"num\"", 0, &ignored), "strong");
      // stoi throws when the text does not begin with a number, so a missing face value fails the
      // test too.
      EXPECT_GT(std::stoi(face), 0);
      EXPECT_FALSE(PageReader::InnerText(PageReader::Find(coupon.content, "div", "class=\"typ-txt\"", 0, &ignored), "div").empty());
      const std::string spend =
          PageReader::InnerText(PageReader::Find(coupon.content, "span", "class=\"ftx-06\"", 0, &ignored), "span");
      // The condition text either states a minimum spend or says that there is none.
      EXPECT_TRUE(spend.find("元可用") != std::string::npos || spend == "无门槛使用") << spend;
      EXPECT_FALSE(PageReader::InnerText(PageReader::Find(coupon.content, "span", "class=\"superimposed\"", 0, &ignored), "span").empty());
      // With no attribute given, Find takes the first matching start tag inside the coupon.
      EXPECT_FALSE(PageReader::InnerText(PageReader::Find(coupon.content, "p", "", 0, &ignored), "p").empty());
    }
  }
}

}  // namespace
}  // namespace bexol::demoshop::testing
