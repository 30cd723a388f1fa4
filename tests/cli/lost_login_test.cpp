// A stored session that the shop has forgotten, met by bexol-cli processes: the pass ends at
// the first answer that says so, later runs send nothing, and only that answer means "log in
// again" (status 2); any other failure of the shop is status 1.
#include <fstream>

#include "cli/cli_fixture.h"
#include "support/loopback_server.h"

namespace bexol::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every row of one page through the filters.
const std::vector<std::string> kEveryRow = {"--filter-words", "", "--max-units", "1000", "--min-price", "-1"};

TEST_F(CliTest, ALoginThatExpiresEndsThePassAndEveryLaterRunWithStatusTwo) {
  demoshop::ShopOptions options;
  options.pages = 1;
  options.itemsPerPage = 6;
  options.expireAfter = 2;
  StartShop(options);
  LogIn();
  const std::string seen = home.File("notified");
  std::vector<std::string> oneStop = {"one-stop", "--notify-cmd", "env | grep ^BEXOL_END= >> " + seen};
  oneStop.insert(oneStop.end(), kEveryRow.begin(), kEveryRow.end());

  CliResult r = Cli(oneStop);
  EXPECT_EQ(r.status, 2) << r.err;
  // Two successes, then the application that met the lost login; nothing after it.
  EXPECT_EQ(shop->ApplyRequests(), 3);
  ASSERT_FALSE(r.out.empty());
  EXPECT_NE(r.out.find("新申请 2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - std::string("结束：未登录\n").size()), "结束：未登录\n") << r.out;
  EXPECT_NE(r.err.find("登录已失效，请重新登录"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(seen), "BEXOL_END=login\n");

  // The stored session is intact, but the shop has forgotten it: the check says so.
  r = Cli(oneStop);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 3) << "no application with a session the shop refuses";
  EXPECT_NE(r.out.find("结束：未登录"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(seen), "BEXOL_END=login\nBEXOL_END=login\n");

  r = Cli({"status"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("登录已失效，请重新登录"), std::string::npos) << r.err;
  r = Cli({"my-trials", "--output", home.File("mine.csv")});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(shop->ApplyRequests(), 3);

  // The trial list sends the forgotten session to the login page: no empty reading, but
  // status 2, and the next run asks again.
  const size_t read = shop->MyTrialPages().size();
  r = Cli({"wins", "--refresh"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("登录已失效，请重新登录"), std::string::npos) << r.err;
  EXPECT_EQ(shop->MyTrialPages().size(), read + 1);
  EXPECT_EQ(Cli({"wins", "--refresh"}).status, 2);
  EXPECT_EQ(shop->MyTrialPages().size(), read + 2) << "not counted as read";
}

TEST_F(CliTest, StatusSaysLogInAgainOnlyWhenTheShopSaysSo) {
  StartShop();
  LogIn();
  // The trial site of the site file becomes a peer that answers as a failing shop would.
  testsupport::LoopbackServer trial;
  ASSERT_TRUE(trial.Started());
  std::string site = ReadFile(home.File("site.ini"));
  const size_t line = site.find("\ntrial=");
  ASSERT_NE(line, std::string::npos) << site;
  const size_t end = site.find_first_of("\r\n", line + 1);
  site.replace(line + 1, end - line - 1, "trial=127.0.0.1:" + std::to_string(trial.Port()));
  home.Write("site.ini", site);
  testsupport::ScriptedAnswer error = testsupport::ScriptedAnswer::Ok("<html><body>500 Internal Server Error</body></html>");
  error.statusLine = "HTTP/1.1 500 Internal Server Error";
  testsupport::ScriptedAnswer forbidden = testsupport::ScriptedAnswer::Ok("<html>risk</html>");
  forbidden.statusLine = "HTTP/1.1 403 Forbidden";
  const struct {
    const char* what;
    testsupport::ScriptedAnswer answer;
    int status;
    const char* said;
  } cases[] = {
      {"500", error, 1, "HTTP 500"},
      {"403", forbidden, 1, "HTTP 403"},
      {"a page", testsupport::ScriptedAnswer::Ok("<html><body>home</body></html>"), 1, "不是数据应答"},
      {"the shop's home page",
       testsupport::ScriptedAnswer::Ok("<html><head><title>京东(JD.COM)-正品低价</title></head><body>home</body></html>"), 1,
       "商店首页"},
      {"refusal", testsupport::ScriptedAnswer::Ok(R"({"success":false,"message":"系统繁忙"})"), 1, "系统繁忙"},
      {"not logged in", testsupport::ScriptedAnswer::Ok(R"({"success":false,"code":"-1","message":"请先登录"})"), 2,
       "登录已失效，请重新登录"},
      {"data", testsupport::ScriptedAnswer::Ok(R"({"success":true,"data":[]})"), 0, "登录：已保存，商城仍接受"},
  };
  const std::string seen = home.File("notified");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trial.SetDefault(c.answer);
    std::remove(seen.c_str());
    const CliResult r = Cli({"status", "--notify-cmd", "env | grep ^BEXOL_END= > " + seen});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said) == std::string::npos ? r.out.find(c.said) : 0, std::string::npos) << r.err << r.out;
    EXPECT_EQ(ReadFile(seen), c.status == 2 ? "BEXOL_END=login\n" : "") << "the notify command is for a lost login only";
  }
}

// A site-file value of the home's site.ini.
std::string SiteValue(const std::string& site, const std::string& key) {
  const size_t line = site.find("\n" + key + "=");
  if (line == std::string::npos) return "";
  const size_t start = line + key.size() + 2;
  return site.substr(start, site.find_first_of("\r\n", start) - start);
}

TEST_F(CliTest, AnExchangeThatEndsOnTheLoginSiteIsALostLogin) {
  StartShop();
  LogIn();
  // The trial site sends the check to a page of the login site that holds no login form:
  // only where the exchange ended tells that the session is gone.
  testsupport::LoopbackServer trial;
  ASSERT_TRUE(trial.Started());
  std::string site = ReadFile(home.File("site.ini"));
  const std::string login = SiteValue(site, "login");
  ASSERT_FALSE(login.empty()) << site;
  const size_t line = site.find("\ntrial=");
  site.replace(line + 1, site.find_first_of("\r\n", line + 1) - line - 1, "trial=127.0.0.1:" + std::to_string(trial.Port()));
  home.Write("site.ini", site);
  testsupport::ScriptedAnswer redirect = testsupport::ScriptedAnswer::Ok("", "Location: https://" + login + "/elsewhere\r\n");
  redirect.statusLine = "HTTP/1.1 302 Found";
  trial.SetDefault(redirect);
  for (const char* command : {"status", "my-trials"}) {
    SCOPED_TRACE(command);
    const CliResult r = Cli({command});
    EXPECT_EQ(r.status, 2) << r.err;
  }
}

}  // namespace
}  // namespace bexol::testing
