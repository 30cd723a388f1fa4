// The hub of `bexol-cli serve` against the demo shop: several profiles side by side, each
// with its own context, lock, log and failures, the login through the page's two calls, and
// the saved mode taken up by the next hub. Waits between applications and passes go through
// a pause that returns at once (or, for a pass's long wait, when the stop request comes).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include "../demoshop/shop_fixture.h"
#include "account/session_file.h"
#include "context/context.h"
#include "serve/make_profile_hub.h"
#include "settings/filter_words_file.h"
#include "settings/profile_lock.h"
#include "support/temp_dir.h"
#include "trial/loop_schedule.h"
#include "web/wait_time.h"

namespace bexol::serve {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kCaptcha = "ABCD";

class HubTest : public ::testing::Test {
 protected:
  testsupport::TempDir home;
  std::unique_ptr<demoshop::DemoShop> shop;
  SecretKeyFiles keys;
  std::atomic<bool> breakWork{false};  // the work of profile "broken" fails at its start

  void SetUp() override {
    home.Write("machine-id", "0123456789abcdef0123456789abcdef\n");
    keys = SecretKeyFiles{home.File("key/password.key"), home.File("machine-id")};
  }

  void StartShop(demoshop::ShopOptions options = {}) {
    options.siteFile = home.File("site.ini");
    options.captchaCode = kCaptcha;
    options.quiet = true;
    options.pages = 1;
    options.itemsPerPage = 6;
    options.extraLogins = {"second:pass-2"};
    shop = demoshop::testing::StartShop(options);
    ASSERT_TRUE(shop);
  }

  std::string Root() const { return home.File("config"); }

  // A profile folder whose filters keep every row (or, with `keepNothing`, none).
  void MakeProfile(const std::string& name, bool keepNothing = false) {
    const std::string folder = Root() + "/" + name;
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    home.Write("config/" + name + "/bexol.ini",
               std::string("[user]\r\nnu=1000\r\npr=") + (keepNothing ? "999999" : "-1") + "\r\n");
    ASSERT_TRUE(WriteFilterWordsFile("zzzz", folder + "/" + std::string(kFilterWordsFileName)));
  }

  std::unique_ptr<ProfileHub> MakeHub() {
    HubOptions options;
    options.profilesRoot = Root();
    options.siteFileOverride = home.File("site.ini");
    options.keys = keys;
    options.recheckMilliseconds = 100;
    options.prepareContext = [this](const std::string& profile, Context& context) {
      if (profile == "broken" && breakWork.load()) throw std::runtime_error("the test breaks this profile");
      // A steady clock that the pauses move on: the seven seconds between applications pass
      // at once; a longer wait (the next pass, the next day) lasts until the stop request.
      auto steady = std::make_shared<std::atomic<int64_t>>(1000000);
      context.SetClocks([steady] { return steady->load(); }, [] { return std::time(nullptr); });
      context.SetPauseFunction([steady, &context](Desk&, int64_t amount, int unit) {
        if (unit == 0) {
          *steady += amount;
          return;
        }
        context.SleepUnlessStopped(600000);
      });
    };
    return MakeProfileHub(std::move(options));
  }

  static ProfileView ViewOf(ProfileHub& hub, const std::string& name) {
    const std::optional<ProfileView> view = hub.Profile(name);
    EXPECT_TRUE(view) << name;
    return view.value_or(ProfileView{});
  }

  // Waits (on the hub's changes, 60 s at most) until `ready` holds.
  template <class Ready>
  static bool WaitUntil(ProfileHub& hub, Ready ready) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    int64_t seen = -1;
    while (Clock::now() < end) {
      if (ready()) return true;
      seen = hub.WaitForChange(seen, 200);
    }
    return ready();
  }

  static void LogInThroughPage(ProfileHub& hub, const std::string& name, const std::string& account,
                               const std::string& password) {
    std::string why;
    const std::optional<std::string> png = hub.CaptchaPng(name, &why);
    ASSERT_TRUE(png) << why;
    EXPECT_EQ(png->substr(0, 4), "\x89PNG");
    ASSERT_TRUE(hub.LogIn(name, account, password, kCaptcha, &why)) << why;
  }

  static std::string Log(ProfileHub& hub, const std::string& name) {
    std::string text;
    for (const LogLine& line : hub.LogAfter(name, 0, kLogLinesAll)) text += line.text + "\n";
    return text;
  }
  static constexpr size_t kLogLinesAll = 100000;
};

bool IsBetweenPasses(const ProfileView& view) { return view.state == ProfileState::Waiting && view.untilMs; }

TEST_F(HubTest, TwoProfilesRunSideBySideAndTheSavedModeOutlivesTheHub) {
  StartShop();
  MakeProfile("alpha");
  MakeProfile("beta");
  auto hub = MakeHub();
  EXPECT_EQ(hub->Profiles().size(), 2u);
  EXPECT_EQ(ViewOf(*hub, "beta").state, ProfileState::NeedsLogin);
  std::string why;
  EXPECT_FALSE(hub->StartLoop("beta", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(hub->StartLoop("gamma", &why)) << "no such profile";

  // A wrong password is refused by the shop; the right one logs in with the fetched captcha.
  ASSERT_TRUE(hub->CaptchaPng("beta", &why)) << why;
  why.clear();
  EXPECT_FALSE(hub->LogIn("beta", "second", "wrong", kCaptcha, &why));
  EXPECT_FALSE(why.empty());
  LogInThroughPage(*hub, "alpha", "demo", "demo-pass");
  LogInThroughPage(*hub, "beta", "second", "pass-2");
  EXPECT_EQ(ViewOf(*hub, "beta").state, ProfileState::Stopped);
  EXPECT_EQ(ViewOf(*hub, "beta").account, "second");

  ASSERT_TRUE(hub->StartLoop("alpha", &why)) << why;
  ASSERT_TRUE(hub->StartLoop("beta", &why)) << why;
  ASSERT_TRUE(WaitUntil(*hub, [&] {
    return IsBetweenPasses(ViewOf(*hub, "alpha")) && IsBetweenPasses(ViewOf(*hub, "beta"));
  })) << Log(*hub, "alpha") << Log(*hub, "beta");
  for (const char* name : {"alpha", "beta"}) {
    SCOPED_TRACE(name);
    const ProfileView view = ViewOf(*hub, name);
    EXPECT_EQ(view.mode, ProfileMode::Loop);
    EXPECT_GT(view.todaySuccesses, 0);
    EXPECT_NE(view.lastReportLine.find("本轮："), std::string::npos) << view.lastReportLine;
    EXPECT_EQ(view.logSequence, hub->LogAfter(name, 0, kLogLinesAll).back().sequence);
    EXPECT_NE(Log(*hub, name).find("循环申请开始"), std::string::npos);
  }
  EXPECT_FALSE(shop->ApplicationsOf("demo").empty());
  EXPECT_FALSE(shop->ApplicationsOf("second").empty());

  // Only the later lines come after a number already seen.
  const int64_t newest = ViewOf(*hub, "alpha").logSequence;
  EXPECT_TRUE(hub->LogAfter("alpha", newest, 10).empty());
  ASSERT_EQ(hub->LogAfter("alpha", newest - 2, 10).size(), 2u);
  EXPECT_EQ(hub->LogAfter("alpha", newest - 2, 10)[0].sequence, newest - 1);

  auto started = Clock::now();
  ASSERT_TRUE(hub->Stop("alpha", &why)) << why;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(ViewOf(*hub, "alpha").state, ProfileState::Stopped);
  EXPECT_EQ(ViewOf(*hub, "alpha").mode, ProfileMode::Stopped);
  EXPECT_TRUE(IsBetweenPasses(ViewOf(*hub, "beta")));

  started = Clock::now();
  hub.reset();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
  EXPECT_NE(home.Read("config/beta/bexol.ini").find("mode=loop"), std::string::npos);

  // The next hub takes up what each profile was set to do.
  hub = MakeHub();
  EXPECT_EQ(ViewOf(*hub, "alpha").state, ProfileState::Stopped);
  EXPECT_EQ(ViewOf(*hub, "beta").mode, ProfileMode::Loop);
  EXPECT_TRUE(WaitUntil(*hub, [&] { return IsBetweenPasses(ViewOf(*hub, "beta")); })) << Log(*hub, "beta");
}

TEST_F(HubTest, ALostLoginStopsOnlyItsOwnProfile) {
  demoshop::ShopOptions options;
  options.expireAfter = 2;  // every session is forgotten at its second application
  StartShop(options);
  MakeProfile("alpha");
  MakeProfile("beta", true);  // applies for nothing, so its session lives on
  auto hub = MakeHub();
  LogInThroughPage(*hub, "alpha", "demo", "demo-pass");
  LogInThroughPage(*hub, "beta", "second", "pass-2");
  std::string why;
  ASSERT_TRUE(hub->StartLoop("alpha", &why)) << why;
  ASSERT_TRUE(hub->StartLoop("beta", &why)) << why;
  ASSERT_TRUE(WaitUntil(*hub, [&] {
    return ViewOf(*hub, "alpha").state == ProfileState::NeedsLogin && IsBetweenPasses(ViewOf(*hub, "beta"));
  })) << Log(*hub, "alpha") << Log(*hub, "beta");
  // Two successes, then the application that met the lost login; nothing after it.
  EXPECT_EQ(shop->ApplyRequests(), 3);
  EXPECT_EQ(ViewOf(*hub, "alpha").mode, ProfileMode::Loop) << "the mode waits for the next login";
  EXPECT_FALSE(hub->StartLoop("alpha", &why));

  // A login stored by another program (bexol-cli login) is taken up too.
  ASSERT_TRUE(SaveSession(Root() + "/alpha/" + kSessionFileName, demoshop::testing::LogIn(*shop), keys));
  // That session too is forgotten at its second application; the pass's reading of the wins
  // meets the lost login and ends it again.
  EXPECT_TRUE(WaitUntil(*hub, [&] {
    return Log(*hub, "alpha").find("保存的登录已更新") != std::string::npos && shop->ApplyRequests() > 3 &&
           ViewOf(*hub, "alpha").state == ProfileState::NeedsLogin;
  })) << Log(*hub, "alpha");

  // So is a login through the page, which starts the saved mode over; no password given: the
  // stored one of the same account.
  LogInThroughPage(*hub, "alpha", "demo", "");
  const ProfileView resumed = ViewOf(*hub, "alpha");
  EXPECT_EQ(resumed.mode, ProfileMode::Loop);
  EXPECT_TRUE(resumed.state == ProfileState::Running || resumed.state == ProfileState::Waiting);
  EXPECT_NE(Log(*hub, "alpha").find("登录成功"), std::string::npos);
}

TEST_F(HubTest, ADailyProfileWaitsForItsTimeAndAPassNowGoesFirst) {
  StartShop();
  MakeProfile("alpha");
  auto hub = MakeHub();
  LogInThroughPage(*hub, "alpha", "demo", "demo-pass");
  std::string why;
  EXPECT_FALSE(hub->StartDaily("alpha", std::string("7:5"), &why));
  ASSERT_TRUE(hub->StartDaily("alpha", std::string("05:00"), &why)) << why;
  const auto waitsForFive = [&] {
    const ProfileView view = ViewOf(*hub, "alpha");
    return IsBetweenPasses(view) && view.dailyTime == "05:00" &&
           *view.untilMs == int64_t{NextDailyTime(std::time(nullptr), 5 * 3600, kDefaultShopZoneSeconds)} * 1000;
  };
  ASSERT_TRUE(WaitUntil(*hub, waitsForFive)) << Log(*hub, "alpha");
  EXPECT_EQ(shop->ApplyRequests(), 0);
  EXPECT_NE(home.Read("config/alpha/bexol.ini").find("daily_time=05:00"), std::string::npos);

  ASSERT_TRUE(hub->RunPassNow("alpha", &why)) << why;
  ASSERT_TRUE(WaitUntil(*hub, [&] { return ViewOf(*hub, "alpha").todaySuccesses > 0 && waitsForFive(); }))
      << Log(*hub, "alpha");
  EXPECT_EQ(ViewOf(*hub, "alpha").mode, ProfileMode::Daily);
}

TEST_F(HubTest, AHeldProfileIsOnlyShownAndAFailingOneStopsAlone) {
  StartShop();
  MakeProfile("held");
  MakeProfile("broken");
  MakeProfile("steady");
  auto elsewhere = std::make_unique<ProfileLock>();
  std::string why;
  ASSERT_TRUE(elsewhere->Acquire(Root() + "/held", &why)) << why;
  auto hub = MakeHub();

  EXPECT_EQ(ViewOf(*hub, "held").state, ProfileState::HeldElsewhere);
  EXPECT_FALSE(hub->StartLoop("held", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(hub->CaptchaPng("held", &why));
  EXPECT_FALSE(hub->Stop("held", &why));
  ProfileSettings settings = hub->Settings("held").value_or(ProfileSettings{});
  EXPECT_EQ(settings.allCategories.size(), 12u);
  EXPECT_FALSE(hub->SaveSettings("held", settings, &why));

  LogInThroughPage(*hub, "broken", "demo", "demo-pass");
  LogInThroughPage(*hub, "steady", "second", "pass-2");
  breakWork = true;
  ASSERT_TRUE(hub->StartLoop("broken", &why)) << why;
  ASSERT_TRUE(hub->StartLoop("steady", &why)) << why;
  ASSERT_TRUE(WaitUntil(*hub, [&] {
    const ProfileView broken = ViewOf(*hub, "broken");
    return !broken.problem.empty() && broken.state == ProfileState::Stopped && IsBetweenPasses(ViewOf(*hub, "steady"));
  })) << Log(*hub, "broken") << Log(*hub, "steady");
  EXPECT_NE(Log(*hub, "broken").find("the test breaks this profile"), std::string::npos);

  // Released by the other program, the profile is taken over.
  elsewhere.reset();
  EXPECT_TRUE(WaitUntil(*hub, [&] { return ViewOf(*hub, "held").state == ProfileState::NeedsLogin; }));
}

TEST_F(HubTest, SettingsGoThroughTheProfileFiles) {
  MakeProfile("alpha");
  auto hub = MakeHub();
  ProfileSettings settings = hub->Settings("alpha").value();
  EXPECT_EQ(settings.filterWords, std::vector<std::string>{"zzzz"});
  EXPECT_EQ(settings.unitsLimit, "1000");
  EXPECT_EQ(settings.dailyLimit, 300) << "the default limit";
  settings.categories = {settings.allCategories[1], settings.allCategories[3]};
  settings.filterWords = {"手机壳", "钢化膜"};
  settings.keepWords = {"苹果"};
  settings.dailyLimit = 0;
  settings.followShop = true;
  std::string why;
  ASSERT_TRUE(hub->SaveSettings("alpha", settings, &why)) << why;
  const ProfileSettings read = hub->Settings("alpha").value();
  EXPECT_EQ(read.categories, settings.categories);
  EXPECT_EQ(read.filterWords, settings.filterWords);
  EXPECT_EQ(read.keepWords, settings.keepWords);
  EXPECT_EQ(read.dailyLimit, 0);
  EXPECT_TRUE(read.followShop);
  // The files hold GBK, as the window and the console read them.
  EXPECT_EQ(home.Read("config/alpha/bexolfil"), "\xca\xd6\xbb\xfa\xbf\xc7 \xb8\xd6\xbb\xaf\xc4\xa4");

  ProfileSettings bad = settings;
  bad.unitsLimit = "ten";
  EXPECT_FALSE(hub->SaveSettings("alpha", bad, &why));
  bad = settings;
  bad.categories = {"no such"};
  EXPECT_FALSE(hub->SaveSettings("alpha", bad, &why));
  EXPECT_EQ(hub->Settings("alpha")->unitsLimit, "1000") << "a refused save writes nothing";
}

}  // namespace
}  // namespace bexol::serve
