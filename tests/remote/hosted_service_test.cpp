// The notice and the counters against the demo shop's data service and a scripted peer.
#include <gtest/gtest.h>

#include "collectors/collector_fixture.h"
#include "remote/hosted_service.h"
#include "support/loopback_server.h"
#include "text/convert.h"

namespace bexol::testing {
namespace {

// Wraps the given members in the service's envelope. The ret of 200 stands in the body, apart from
// the HTTP status.
std::string CounterAnswer(const std::string& data) { return "{\"ret\":200,\"data\":{" + data + "},\"msg\":\"\"}"; }

// A context whose counter and notice hosts are the scripted peer.
struct ScriptedService {
  // Members are destroyed in reverse order, so the context goes before the settings folder and the
  // peer it was built on.
  testsupport::LoopbackServer peer;
  testsupport::TempDir settings;
  std::unique_ptr<Context> context;

  ScriptedService() {
    const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
    // The file has to be written before LoadSiteSettings below, and the peer's port is known only
    // at run time. Both hosts share one peer, so its request list holds notice and counter calls
    // in order of arrival.
    settings.Write("bexol-site.ini", "[site]\ncounter=" + host + "\nnotice=" + host +
                                         "\napp_key=K\napp_secret=S\nnotice_sign=N\n");
    context = std::make_unique<Context>(settings.Path().string(), SecretKeyFiles{settings.File("k"), settings.File("m")});
    context->LoadSiteSettings();
  }
  // Returns what stands between the first and last space of the request line: "GET /?s=X HTTP/1.1"
  // gives "/?s=X". An index beyond the received requests throws through at().
  std::string RequestTarget(size_t i) const {
    const std::string line = testsupport::RequestLine(peer.Requests().at(i));
    return line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
  }
};

TEST(FetchNotice, AppendsTheNoticeTextAndOneLineBreak) {
  ShopRun run(demoshop::ShopOptions{});
  ASSERT_TRUE(run.shop);
  FetchNotice(*run.context, run.desk);
  EXPECT_TRUE(run.desk.Log().starts_with(Gbk("欢迎使用 bexol 演示商店（demo shop）"))) << run.desk.Log();
  EXPECT_TRUE(run.desk.Log().ends_with(Gbk("Good luck!\r\n")));
}

TEST(FetchNotice, AnUnreachableServiceOrAnotherAnswerLeavesAnEmptyLine) {
  ScriptedService service;
  // The refusal is in the body only, with ret 406 inside a successful HTTP answer, so FetchNotice
  // must not go by the HTTP status alone.
  service.peer.Enqueue(testsupport::ScriptedAnswer::Ok("{\"ret\":406,\"data\":{},\"msg\":\"bad\"}"));
  testsupport::MemoryDesk desk;
  FetchNotice(*service.context, desk);
  EXPECT_EQ(desk.Log(), "\r\n");
  // The sign is the notice_sign value from the site file, sent as it stands; the counter requests
  // get a computed one instead.
  EXPECT_EQ(service.RequestTarget(0), "/?s=App.Main_Meta.Get&key=bexolgg&app_key=K&sign=N");

  testsupport::TempDir nothing;  // no site file: the notice host is not configured
  auto context = ShopRun::MakeContext(nothing);
  testsupport::MemoryDesk other;
  FetchNotice(*context, other);
  EXPECT_EQ(other.Log(), "\r\n");
}

TEST(BumpCounter, SetsUpAnUnknownCounterOnceThenRaisesIt) {
  ShopRun run(demoshop::ShopOptions{});
  ASSERT_TRUE(run.shop);
  EXPECT_EQ(BumpCounter(*run.context, kDayCounter), "1");
  EXPECT_EQ(BumpCounter(*run.context, kDayCounter), "2");
  // The total counter starts at 1 although the day counter already stands at 2, and raising it
  // does not disturb the day counter's next value, 3.
  EXPECT_EQ(BumpCounter(*run.context, kTotalCounter), "1");
  EXPECT_EQ(BumpCounter(*run.context, kDayCounter), "3");
}

TEST(BumpCounter, AWrongSecretShowsOne) {
  demoshop::ShopOptions options;
  ShopRun run(options);
  ASSERT_TRUE(run.shop);
  std::string site = run.shop->SiteFileText();
  // Eleven is the length of "app_secret=", so the position is that of the value, which is replaced
  // up to the line's end.
  const size_t at = site.find("app_secret=") + 11;
  site.replace(at, site.find('\n', at) - at, "wrong");
  run.settings.Write("bexol-site.ini", site);
  // The context loaded its settings before the file changed and needs this second load; the
  // assertion after it makes sure the wrong secret is really in use.
  run.context->LoadSiteSettings();
  ASSERT_EQ(run.context->Sites().appSecret, "wrong");
  EXPECT_EQ(BumpCounter(*run.context, kDayCounter), "1");
  // A second "1" shows that this is the fallback and not a count, which would have risen to 2.
  EXPECT_EQ(BumpCounter(*run.context, kDayCounter), "1");
}

TEST(BumpCounter, ErrorCodeOneLeadsToExactlyOneSetup) {
  ScriptedService service;
  service.peer.Enqueue(testsupport::ScriptedAnswer::Ok(CounterAnswer("\"err_code\":1,\"err_msg\":\"missing\"")));
  service.peer.Enqueue(testsupport::ScriptedAnswer::Ok(CounterAnswer("\"err_code\":0,\"after_value\":41")));
  // Update takes the first queued answer and Setup the second, whose 41 is the result. A further
  // request would get 99 from here and also raise the request count.
  service.peer.SetDefault(testsupport::ScriptedAnswer::Ok(CounterAnswer("\"err_code\":0,\"after_value\":99")));
  EXPECT_EQ(BumpCounter(*service.context, kDayCounter), "41");
  ASSERT_EQ(service.peer.RequestCount(), 2u);
  // The name is sent as escaped UTF-8 bytes, three for each Chinese character. The sign's value is
  // left open here.
  EXPECT_TRUE(service.RequestTarget(0).starts_with("/?s=App.Main_Counter.Update&type=day&name=%E6%97%A5%E8%AE%BF%E9%97%AE&value=1&app_key=K&sign="));
  EXPECT_TRUE(service.RequestTarget(1).starts_with("/?s=App.Main_Counter.Setup&type=day&"));

  // Any other code: no Setup, and an answer without a value shows 1.
  service.peer.Enqueue(testsupport::ScriptedAnswer::Ok(CounterAnswer("\"err_code\":2")));
  EXPECT_EQ(BumpCounter(*service.context, kTotalCounter), "1");
  EXPECT_EQ(service.peer.RequestCount(), 3u);
  // A body that is not JSON ends in the same "1", after a single request.
  service.peer.Enqueue(testsupport::ScriptedAnswer::Ok("<html>not json</html>"));
  EXPECT_EQ(BumpCounter(*service.context, kTotalCounter), "1");
  EXPECT_EQ(service.peer.RequestCount(), 4u);
}

}  // namespace
}  // namespace bexol::testing
