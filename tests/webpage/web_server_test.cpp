// The web server's guards over loopback, against a stand-in hub.
#include "serve/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "history/history_store.h"
#include "serve/event_stream.h"
#include "serve/fake_hub.h"
#include "serve/password_hash.h"
#include "serve/serve_options.h"
#include "serve/sign_in_guard.h"
#include "serve/web_session.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "text/convert.h"

namespace bexol::serve {
namespace {

using testing::FakeHub;

// Every open stream wakes at every change (each log line is one): the overview, which reads
// every profile's history, is made once per change for all of them, and none misses a change.
TEST(SharedOverviewTest, StreamsShareOneOverviewPerChangeAndSeeEach) {
  // The shared overview is declared before the streams that hold its address, so it is destroyed
  // after them.
  FakeHub hub;
  ProfileView alpha;
  alpha.name = "alpha";
  hub.SetProfile(alpha);
  SharedOverview shared(60000);
  std::vector<std::unique_ptr<EventStream>> streams;
  // Only the first stream follows alpha; the other four pass an empty name. That is why streams[0]
  // alone is asked for the log line further down.
  for (int i = 0; i < 5; ++i) streams.push_back(std::make_unique<EventStream>(hub, i == 0 ? "alpha" : "", 0, &shared));
  for (auto& stream : streams) EXPECT_NE(stream->Next(0).find("event: profiles"), std::string::npos);
  EXPECT_EQ(hub.ProfilesCalls(), 1);

  // The change is in the hub before any stream is asked again, so all five reads meet the same
  // state. One of them makes the new overview and the rest reuse it, which takes the count from 1
  // to 2.
  alpha.todaySuccesses = 5;
  hub.SetProfile(alpha);
  for (auto& stream : streams) EXPECT_NE(stream->Next(1000).find("\"todaySuccesses\":5"), std::string::npos);
  EXPECT_EQ(hub.ProfilesCalls(), 2);
  hub.AddLog("alpha", "第一行");
  // The log line alone counts as a change: one read yields both the line itself and an overview
  // with the new logSequence, and the count goes from 2 to 3.
  const std::string own = streams[0]->Next(1000);
  EXPECT_NE(own.find("第一行"), std::string::npos) << own;
  EXPECT_NE(own.find("\"logSequence\":1"), std::string::npos) << own;
  EXPECT_EQ(hub.ProfilesCalls(), 3);
}

// Tests paste this between quotes to build JSON by hand, so it must hold no quote or backslash.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// Compared as a whole with the header, so the order of the directives and each space count,
// including the space that ends the first literal and joins it to the second.
constexpr const char* kCsp =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

// Gives each test its own hub, clock and running server. The test body is the client on one thread
// while Run serves on another. The server uses the hub by reference and the clock through a
// captured this, so both are declared before it and outlive it.
class ServerFixture : public ::testing::Test {
 protected:
  // An empty hash leaves the token as the way to sign in, which SignIn relies on. A derived
  // fixture that wants a password overrides this and calls Start itself.
  void SetUp() override { Start(""); }
  void TearDown() override { End(); }

  void Start(const std::string& passwordHash) {
    ProfileView alpha;
    alpha.name = "alpha";
    alpha.account = "user1";
    alpha.state = ProfileState::Running;
    alpha.step = "采集";
    hub.SetProfile(alpha);
    // A profile whose commands are refused; the test of changes uses it to get a 409.
    ProfileView held;
    held.name = "held";
    held.state = ProfileState::HeldElsewhere;
    hub.SetProfile(held);
    // Takes log sequence 1. The stream test counts its event ids on from here.
    hub.AddLog("alpha", "第一行");
    WebServerConfig config;
    // Port 0 lets the system choose a free port, so tests do not collide. The real number is known
    // only after Bind and is read from Port() below.
    config.options.listen.port = 0;
    config.token = kToken;
    config.passwordHash = passwordHash;
    // The server reads the time through this, so a test can jump past a ban or a session's end by
    // adding to now instead of sleeping. The read comes from other threads, hence the atomic.
    config.nowMs = [this] { return now.load(); };
    config.threads = 6;
    server = std::make_unique<WebServer>(hub, config);
    std::string error;
    // Binding happens here rather than on the new thread, so a failure is reported with its text
    // and the port is listening before a client connects.
    ASSERT_TRUE(server->Bind(&error)) << error;
    thread = std::thread([this] { server->Run(); });
    port = server->Port();
  }
  void End() {
    // A test that has stopped and reset the server itself passes through here without a second
    // join, which would throw.
    if (!server) return;
    // The order matters: the hub and then the server are told to stop, so that Run returns; the
    // join waits for that; only then is the server destroyed, with no thread left inside it.
    hub.Shutdown();
    server->Stop();
    thread.join();
    server.reset();
  }

  httplib::Client Client() {
    httplib::Client client("127.0.0.1", port);
    // A server that goes silent fails the request after five seconds instead of hanging the test.
    client.set_read_timeout(5, 0);
    return client;
  }
  // The headers of an honest request from the server's own page, with those in more put in place
  // of the defaults. Own({{"Host", "evil.example"}}) changes Host and keeps the right Origin.
  httplib::Headers Own(httplib::Headers more = {}) {
    httplib::Headers headers{{"Host", "127.0.0.1:" + std::to_string(port)},
                             {"Origin", "http://127.0.0.1:" + std::to_string(port)}};
    for (auto& h : more) {
      // Headers is a multimap, so inserting alone would send both the default and the replacement.
      headers.erase(h.first);
      headers.insert(h);
    }
    return headers;
  }
  // Signs in with the token: the cookie header and the CSRF token.
  std::pair<std::string, std::string> SignIn() {
    auto client = Client();
    auto answer = client.Post("/api/signin", Own(), std::string(R"({"token":")") + kToken + "\"}", "application/json");
    EXPECT_TRUE(answer && answer->status == 200);
    // EXPECT does not leave the function, so this guards the reads below. The caller then gets two
    // empty strings, and its requests go out as if not signed in.
    if (!answer || answer->status != 200) return {};
    const std::string cookie = answer->get_header_value("Set-Cookie");
    // Set-Cookie carries attributes after the first semicolon, which a Cookie header must not
    // repeat: "a=b; HttpOnly" is cut to "a=b".
    return {cookie.substr(0, cookie.find(';')), nlohmann::json::parse(answer->body)["csrfToken"].get<std::string>()};
  }

  FakeHub hub;
  // Milliseconds; it stands still unless a test adds to it, so limits can be checked to the
  // millisecond.
  std::atomic<int64_t> now{1'700'000'000'000};
  std::unique_ptr<WebServer> server;
  std::thread thread;
  int port = 0;
};

TEST_F(ServerFixture, EveryPageAndStreamNeedsTheSession) {
  auto client = Client();
  const char* paths[] = {"/app.js", "/vendor/uplot/uPlot.iife.min.js", "/api/profiles", "/api/profiles/alpha",
                         "/api/profiles/alpha/log", "/api/events?profile=alpha", "/api/profiles/alpha/captcha",
                         "/api/profiles/alpha/applications", "/api/profiles/alpha/settings", "/api/session"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    for (const char* cookie : {"", "bexol_session=forged"}) {
      httplib::Headers headers = Own();
      // The empty string stands for sending no Cookie header at all, which is a different case
      // from a forged value.
      if (cookie[0] != '\0') headers.emplace("Cookie", cookie);
      auto answer = client.Get(path, headers);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 401);
      // The refusal must not give away the profile's name either, not even by repeating the path
      // that was asked for.
      EXPECT_EQ(answer->body.find("alpha"), std::string::npos);
    }
  }
  // Without a session the page is the sign-in form alone.
  auto page = client.Get("/", Own());
  ASSERT_TRUE(page);
  // Unlike the other paths, the root answers 200 without a session, since the user needs the form.
  // The word "overview" tells the two pages apart.
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("signin-form"), std::string::npos);
  EXPECT_EQ(page->body.find("overview"), std::string::npos);
  // Signed in, the same paths answer.
  const auto [cookie, csrf] = SignIn();
  for (const char* path : {"/", "/app.js", "/vendor/uplot/uPlot.iife.min.js", "/api/profiles", "/api/session"}) {
    SCOPED_TRACE(path);
    auto answer = client.Get(path, Own({{"Cookie", cookie}}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
  auto index = client.Get("/", Own({{"Cookie", cookie}}));
  EXPECT_NE(index->body.find("overview"), std::string::npos);
}

// The history pages read the profile's file: a name search and the won ones chosen in the
// store, every part of a day, and the latest passes. The session tells the page the shop's
// zone, in which the days start.
TEST_F(ServerFixture, TheHistoryPagesSearchByNameChooseTheWonOnesAndListThePasses) {
  testsupport::TempDir folder;
  {
    // The inner block closes the store opened for writing before the server is asked to read the
    // same folder.
    history::OpenOutcome opened =
        history::HistoryStore::Open(history::HistoryPath(folder.Path().string()), history::OpenMode::Write);
    ASSERT_TRUE(opened.store) << opened.error;
    // Two names contain 保温杯, two verdicts are successes and one is NoAnswer, so each query below
    // has a count of its own to meet.
    const struct {
      const char* id;
      const char* name;
      HistoryVerdict verdict;
    } sent[] = {{"1", "保温杯", HistoryVerdict::Success}, {"2", "手环", HistoryVerdict::Success},
                {"3", "保温杯 大号", HistoryVerdict::NoAnswer}};
    for (const auto& a : sent) {
      ApplicationRecord record;
      record.activityId = a.id;
      record.name = Gbk(a.name);
      // One second before the clock, which stands at 06:13:20 in the shop's zone, so the records
      // fall on the current day and within days=2.
      record.sentAtMs = now.load() - 1000;
      record.verdict = a.verdict;
      ASSERT_TRUE(opened.store->RecordApplication(0, record));
    }
    WonTrial win;
    win.activityId = "2";
    int64_t reading = 0;
    // Wins are not part of an application's record. A reading is claimed first, and the number it
    // gives is needed to finish it with the list of wins.
    ASSERT_TRUE(opened.store->ClaimWinReading(now.load(), 1, &reading));
    // Activities 1 and 2 were both recorded as Success, but only 2 is in this list. A filter that
    // took successes for wins would find two rows.
    ASSERT_TRUE(opened.store->FinishWinReading(reading, true, {win}, now.load()));
    PassRecord pass;
    pass.startedAtMs = pass.endedAtMs = now.load() - 500;
    pass.reportLine = Gbk("本轮：新申请 3");
    ASSERT_TRUE(opened.store->EndPass(opened.store->BeginPass(pass.startedAtMs), pass));
  }
  ProfileView alpha = hub.Profile("alpha").value();
  // Sets the same profile again, now with the folder that holds its history; the fixture had set
  // it without one.
  hub.SetProfile(alpha, folder.Path().string());
  const auto [cookie, csrf] = SignIn();
  auto client = Client();
  // ASSERT macros need a function returning void, so this lambda uses EXPECT and gives a null JSON
  // value when no answer came.
  const auto get = [&](const std::string& path) {
    auto answer = client.Get(path, Own({{"Cookie", cookie}}));
    EXPECT_TRUE(answer && answer->status == 200) << path;
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json();
  };
  // q=保温杯
  const nlohmann::json byName = get("/api/profiles/alpha/applications?q=%E4%BF%9D%E6%B8%A9%E6%9D%AF");
  EXPECT_EQ(byName["total"], 2) << byName.dump();
  const nlohmann::json won = get("/api/profiles/alpha/applications?verdict=won");
  ASSERT_EQ(won["total"], 1);
  EXPECT_EQ(won["rows"][0]["activityId"], "2");
  EXPECT_EQ(won["rows"][0]["won"], true);
  EXPECT_EQ(get("/api/profiles/alpha/applications?verdict=no-answer")["total"], 1);
  const nlohmann::json passes = get("/api/profiles/alpha/passes");
  ASSERT_EQ(passes["recent"].size(), 1u);
  EXPECT_EQ(passes["recent"][0]["reportLine"], "本轮：新申请 3");
  const nlohmann::json days = get("/api/profiles/alpha/daily?days=2");
  const int zoneSeconds = get("/api/session")["zoneSeconds"].get<int>();
  EXPECT_EQ(zoneSeconds, 8 * 3600);
  int sent = 0;
  int parts = 0;
  for (const auto& d : days) {
    // Shifted by the zone, a day's start must be a whole number of days. Midnight at +8 hours is
    // 16:00 UTC: 57,600,000 + 28,800,000 = 86,400,000 ms, remainder 0.
    EXPECT_EQ((d["dayStartMs"].get<int64_t>() + int64_t{zoneSeconds} * 1000) % (24 * 3600 * 1000), 0) << d.dump();
    sent += d["sent"].get<int>();
    // Each application has to land in exactly one part: here 2 successes and 1 without an answer
    // make the 3 sent. A verdict counted nowhere or twice would break the sum.
    for (const char* part : {"successes", "refused", "throttled", "cap", "notLoggedIn", "noAnswer"}) parts += d[part].get<int>();
  }
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(parts, sent);
}

TEST_F(ServerFixture, ThePrintedTokenSignsInOnceAndIsDroppedFromTheAddress) {
  auto client = Client();
  auto wrong = client.Get("/?token=nope", Own());
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  auto answer = client.Get(std::string("/?token=") + kToken, Own());
  ASSERT_TRUE(answer);
  // The redirect to the bare root takes the token out of the address bar, while the cookie set in
  // the same answer carries the session on.
  EXPECT_EQ(answer->status, 303);
  EXPECT_EQ(answer->get_header_value("Location"), "/");
  const std::string cookie = answer->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // plain HTTP on loopback
  auto page = client.Get("/", Own({{"Cookie", cookie.substr(0, cookie.find(';'))}}));
  EXPECT_NE(page->body.find("overview"), std::string::npos);
  // Twelve hours without use end the session.
  now += kSessionIdleMs + 1;
  auto later = client.Get("/api/profiles", Own({{"Cookie", cookie.substr(0, cookie.find(';'))}}));
  EXPECT_EQ(later->status, 401);
}

TEST_F(ServerFixture, ChangesNeedPostTheCsrfTokenTheOwnOriginAndTheOwnHost) {
  const auto [cookie, csrf] = SignIn();
  const std::string own = "127.0.0.1:" + std::to_string(port);
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  // Each case spoils one thing and keeps the rest right, so the status shows which check refused
  // it. The wrong CSRF token has the right length. The rebound name changes Host and Origin
  // together, so they agree with each other and only a comparison with the server's own name can
  // tell.
  const Case cases[] = {
      {"no CSRF token", Own({{"Cookie", cookie}}), 403},
      {"a wrong CSRF token", Own({{"Cookie", cookie}, {"X-CSRF-Token", std::string(csrf.size(), 'a')}}), 403},
      {"another origin", Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}, {"Origin", "http://evil.example"}}), 403},
      {"the origin of a look-alike name",
       Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}, {"Origin", "http://127.0.0.1.evil.example:" + std::to_string(port)}}),
       403},
      {"a null origin", Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}, {"Origin", "null"}}), 403},
      {"a rebound host name",
       Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}, {"Host", "evil.example:" + std::to_string(port)},
            {"Origin", "http://evil.example:" + std::to_string(port)}}),
       421},
      {"no session", Own({{"X-CSRF-Token", csrf}}), 401},
  };
  auto client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = client.Post("/api/profiles/alpha/loop", c.headers, "{}", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
  }
  // None of the refused commands may have reached the hub. This also lets the final list of calls
  // be compared in full.
  EXPECT_TRUE(hub.Calls().empty());
  // Without Origin, the Referer stands in for it.
  httplib::Headers noOrigin{{"Host", own}, {"Cookie", cookie}, {"X-CSRF-Token", csrf}};
  // These headers are not built with Own, which would add an Origin. With neither Origin nor
  // Referer there is nothing to check the source by, and the command is refused.
  auto refused = client.Post("/api/profiles/alpha/stop", noOrigin, "{}", "application/json");
  EXPECT_EQ(refused->status, 403);
  noOrigin.emplace("Referer", "http://" + own + "/");
  auto byReferer = client.Post("/api/profiles/alpha/stop", noOrigin, "{}", "application/json");
  EXPECT_EQ(byReferer->status, 200);
  // Other methods are refused whatever they carry.
  auto put = client.Put("/api/profiles/alpha/loop", Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}}), "{}",
                        "application/json");
  EXPECT_EQ(put->status, 405);
  // A wrong Host is refused for reading as well; localhost names a loopback listen.
  EXPECT_EQ(client.Get("/", Own({{"Host", "attacker.example"}}))->status, 421);
  EXPECT_EQ(client.Get("/", Own({{"Host", "localhost:" + std::to_string(port)}}))->status, 200);
  // Everything in order: the command reaches the hub, a refusal says why.
  auto done = client.Post("/api/profiles/alpha/loop", Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}}), "{}",
                          "application/json");
  EXPECT_EQ(done->status, 200);
  auto daily = client.Post("/api/profiles/alpha/daily", Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}}),
                           R"({"time":"07:30"})", "application/json");
  EXPECT_EQ(daily->status, 200);
  auto held = client.Post("/api/profiles/held/run", Own({{"Cookie", cookie}, {"X-CSRF-Token", csrf}}), "{}",
                          "application/json");
  EXPECT_EQ(held->status, 409);
  // The calls in the order they came: one stop, since the attempt without Referer was refused, and
  // no run for held, whose 409 left no trace here.
  EXPECT_EQ(hub.Calls(), (std::vector<std::string>{"stop alpha", "loop alpha", "daily alpha 07:30"}));
}

TEST_F(ServerFixture, TheSixthFailedSignInFromOneAddressIsBannedFor15Minutes) {
  auto client = Client();
  for (int i = 0; i < kSignInFailuresBeforeBan; ++i) {
    auto answer = client.Post("/api/signin", Own(), R"({"token":"wrong"})", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401);
  }
  const std::string right = std::string(R"({"token":")") + kToken + "\"}";
  // The right token is sent on purpose: the 429 can then come only from the ban and not from a
  // failed comparison.
  EXPECT_EQ(client.Post("/api/signin", Own(), right, "application/json")->status, 429);
  // The sign-in by address is under the same ban, though it answers 401 and not 429.
  EXPECT_EQ(client.Get(std::string("/?token=") + kToken, Own())->status, 401);
  now += kSignInBanMs + 1;
  EXPECT_EQ(client.Post("/api/signin", Own(), right, "application/json")->status, 200);
}

TEST_F(ServerFixture, TheSecurityHeadersAreOnEveryAnswer) {
  const auto [cookie, csrf] = SignIn();
  auto client = Client();
  struct Case {
    const char* what;
    // Kept as a function so that the request is sent inside the loop, under the trace that names
    // the case.
    std::function<httplib::Result()> send;
    // Marks the answers under /api/, which must also forbid caching; the pages and scripts are not
    // checked for that.
    bool api;
  };
  const Case cases[] = {
      {"sign-in page", [&] { return client.Get("/", Own()); }, false},
      {"page", [&] { return client.Get("/", Own({{"Cookie", cookie}})); }, false},
      {"script", [&] { return client.Get("/app.js", Own({{"Cookie", cookie}})); }, false},
      {"refused script", [&] { return client.Get("/app.js", Own()); }, false},
      {"overview", [&] { return client.Get("/api/profiles", Own({{"Cookie", cookie}})); }, true},
      {"captcha", [&] { return client.Get("/api/profiles/alpha/captcha", Own({{"Cookie", cookie}})); }, true},
      {"unknown", [&] { return client.Get("/api/nothing", Own({{"Cookie", cookie}})); }, true},
      {"wrong host", [&] { return client.Get("/api/profiles", Own({{"Host", "evil.example"}})); }, true},
      {"no CSRF", [&] { return client.Post("/api/profiles/alpha/run", Own({{"Cookie", cookie}}), "{}", "application/json"); }, true},
      {"too large", [&] {
         // A body of 204,800 bytes that is not JSON either. Only the headers are checked, since a
         // refusal this early must carry them too.
         return client.Post("/api/signin", Own(), std::string(200 * 1024, 'x'), "application/json");
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = c.send();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), kCsp);
    EXPECT_EQ(answer->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "no-referrer");
    if (c.api) {
      EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
    }
  }
}

TEST_F(ServerFixture, TheStreamCarriesTheOverviewAndTheLogAndResumesAfterTheLastEvent) {
  const auto [cookie, csrf] = SignIn();
  // Reads the stream until `until` shows up in it.
  const auto read = [&](httplib::Headers headers, const std::string& until) {
    auto client = Client();
    std::string got;
    client.Get("/api/events?profile=alpha&after=0", headers, [&](const char* data, size_t size) {
      got.append(data, size);
      // Returning false makes httplib end the request. The search covers all the text so far,
      // because the wanted words may arrive split over two pieces.
      return got.find(until) == std::string::npos;
    });
    return got;
  };
  // The read below blocks this thread, so the second line has to come from another one. The pause
  // lets the stream open first, so that the line normally arrives live.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hub.AddLog("alpha", "<b>新的一行</b>");
  });
  const std::string first = read(Own({{"Cookie", cookie}}), "新的一行");
  later.join();
  EXPECT_NE(first.find("event: profiles\n"), std::string::npos);
  EXPECT_NE(first.find("id: 1\n"), std::string::npos);
  EXPECT_NE(first.find("第一行"), std::string::npos);
  // A log event has its id directly followed by its data, with no event name between them.
  EXPECT_NE(first.find("id: 2\ndata: {"), std::string::npos);
  // A reconnect with Last-Event-ID gets only what came after it.
  hub.AddLog("alpha", "第三行");
  const std::string resumed = read(Own({{"Cookie", cookie}, {"Last-Event-ID", "2"}}), "第三行");
  EXPECT_EQ(resumed.find("第一行"), std::string::npos);
  EXPECT_NE(resumed.find("id: 3\n"), std::string::npos);
}

TEST_F(ServerFixture, StopEndsTheServerWithAStreamOpen) {
  const auto [cookie, csrf] = SignIn();
  std::atomic<bool> opened{false};
  std::thread reader([&, cookie = cookie] {
    auto client = Client();
    client.Get("/api/events", Own({{"Cookie", cookie}}), [&](const char*, size_t) {
      opened = true;
      // The reader never ends the stream itself, so its Get returns only once the connection is
      // closed from the other side.
      return true;
    });
  });
  while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  server->Stop();  // the hub stays up: the server alone must end the stream
  thread.join();
  reader.join();
  // With the server gone, TearDown returns at once and does not join the thread again.
  server.reset();
}

// The same fixture with a password set. The token stays in the configuration, so the test can show
// that it no longer signs in. The base SetUp must not run as well, since Start would then assign
// over a running thread.
class PasswordServer : public ServerFixture {
 protected:
  void SetUp() override { Start(HashPassword("correct horse", ScryptCost{10, 8, 1})); }
};

TEST_F(PasswordServer, APasswordReplacesTheToken) {
  auto client = Client();
  EXPECT_EQ(client.Post("/api/signin", Own(), std::string(R"({"token":")") + kToken + "\"}", "application/json")->status,
            401);
  // Only the redirect that marks a sign-in is ruled out; which status comes instead is left open.
  EXPECT_NE(client.Get(std::string("/?token=") + kToken, Own())->status, 303);
  auto answer = client.Post("/api/signin", Own(), R"({"password":"correct horse"})", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body.find("correct horse"), std::string::npos);
}

TEST(TlsServer, ServesHttpsWithASecureCookieAndRefusesMissingFiles) {
  testsupport::TempDir dir;
  const testsupport::TestCertificate certificate = testsupport::MakeCertificate("127.0.0.1");
  ASSERT_FALSE(certificate.certificatePem.empty());
  FakeHub hub;
  WebServerConfig config;
  config.options.listen.port = 0;
  config.options.certFile = dir.Write("cert.pem", certificate.certificatePem);
  config.options.keyFile = dir.Write("key.pem", certificate.privateKeyPem);
  config.token = kToken;
  WebServer server(hub, config);
  std::string error;
  ASSERT_TRUE(server.Bind(&error)) << error;
  EXPECT_TRUE(server.SignInUrl().starts_with("https://127.0.0.1:"));
  std::thread thread([&] { server.Run(); });
  {
    httplib::SSLClient client("127.0.0.1", server.Port());
    client.set_ca_cert_path(config.options.certFile.c_str());
    client.enable_server_certificate_verification(true);
    // The scheme is part of the origin, so this has to say https to match a server that uses TLS.
    const std::string origin = "https://127.0.0.1:" + std::to_string(server.Port());
    auto answer = client.Post("/api/signin", {{"Origin", origin}}, std::string(R"({"token":")") + kToken + "\"}",
                              "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
  }
  hub.Shutdown();
  server.Stop();
  thread.join();

  // Only the key's path changes, so a failure has to come from the key. Bind must report it and
  // name the file, before anything is served.
  config.options.keyFile = dir.File("missing.pem");
  WebServer broken(hub, config);
  EXPECT_FALSE(broken.Bind(&error));
  EXPECT_NE(error.find("missing.pem"), std::string::npos);
}

TEST(PasswordHash, VerifiesTheRightPasswordAndRejectsEverythingElse) {
  const std::string stored = HashPassword("s3cret pass", ScryptCost{10, 8, 1});
  // The cost numbers are stored in front of the salted hash, so they can be read back from the
  // text when a password is checked.
  ASSERT_TRUE(stored.starts_with("scrypt$10$8$1$"));
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_NE(stored, HashPassword("s3cret pass", ScryptCost{10, 8, 1}));  // salted
  EXPECT_TRUE(VerifyPassword("s3cret pass", stored));
  std::string tampered = stored;
  // Swaps the last character for a different one that is still a digit, so the text keeps its form
  // and only the value is wrong.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  // Bad stored texts must give a plain false as well, among them one with 99 where the real one
  // has 10.
  for (const auto& [password, hash] : std::vector<std::pair<std::string, std::string>>{
           {"s3cret pasS", stored}, {"", stored}, {"s3cret pass", tampered}, {"s3cret pass", ""},
           {"s3cret pass", "scrypt$99$8$1$00$00"}, {"s3cret pass", "plain text"}}) {
    SCOPED_TRACE(hash);
    EXPECT_FALSE(VerifyPassword(password, hash));
  }
}

TEST(ServeOptions, ANonLoopbackListenNeedsAPasswordAndTls) {
  struct Case {
    const char* listen;
    bool password;
    bool tls;
    bool plainHttp;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1:8731", false, false, false, true}, {"[::1]:8731", false, false, false, true},
      {"localhost:9000", false, false, false, true}, {"0.0.0.0:8731", false, false, false, false},
      {"0.0.0.0:8731", true, false, false, false},   {"192.168.1.5:8731", false, true, false, false},
      {"0.0.0.0:8731", true, true, false, true},     {"0.0.0.0:8731", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen);
    ServeOptions options;
    const auto address = ParseListenAddress(c.listen);
    ASSERT_TRUE(address);
    options.listen = *address;
    // The name alone counts as TLS being set up; the check passes without such a file existing.
    if (c.tls) options.certFile = options.keyFile = "x.pem";
    options.plainHttp = c.plainHttp;
    // An empty text means allowed; otherwise it holds the reason, which is printed if the row
    // fails.
    EXPECT_EQ(CheckListenSafety(options, c.password).empty(), c.allowed) << CheckListenSafety(options, c.password);
  }
  // Refused are a missing host or port, port 0, a port above 65535, a host name other than
  // localhost and an unclosed bracket. The fixtures get port 0 by setting the option directly,
  // past this parser.
  for (const char* bad : {"8731", "127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000", "evil.example:80", "[::1:80", ":80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseListenAddress(bad));
  }
}

}  // namespace
}  // namespace bexol::serve
