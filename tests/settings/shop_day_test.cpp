// The shop's calendar day: the zone from the site file, the day's start and text whatever
// the machine's own zone, and a wait for a wall-clock time that follows the clock when it
// jumps (a machine that slept) instead of counting down a monotonic time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "context/context.h"
#include "settings/site_settings.h"
#include "support/memory_desk.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "trial/loop_schedule.h"

namespace bexol {
namespace {

TEST(ShopDay, TheZoneOffsetIsReadStrictly) {
  const struct {
    const char* text;
    std::optional<int> seconds;
  } cases[] = {
      {"+08:00", 8 * 3600},   {"+8", 8 * 3600},        {"+0800", 8 * 3600},      {" -05:30 ", -(5 * 3600 + 1800)},
      {"UTC+9", 9 * 3600},    {"gmt-03:00", -3 * 3600}, {"Z", 0},                 {"UTC", 0},
      {"+14:00", 14 * 3600},  {"-12:00", -12 * 3600},   {"+14:01", std::nullopt}, {"-13", std::nullopt},
      {"08:00", std::nullopt}, {"+8:60", std::nullopt}, {"+08:", std::nullopt},   {"+:30", std::nullopt},
      {"+080", std::nullopt}, {"+08:00:00", std::nullopt}, {"Asia/Shanghai", std::nullopt}, {"+8h", std::nullopt},
      {"", std::nullopt},     {"+", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseZoneOffset(c.text), c.seconds);
  }
}

TEST(ShopDay, TheSiteFileGivesTheZoneAndFallsBackToTheShopsOwn) {
  const struct {
    const char* file;
    int seconds;
    bool rejected;
  } cases[] = {
      {"[site]\ntrial=a\n", 8 * 3600, false},
      {"[site]\nday_zone=\n", 8 * 3600, false},
      {"[site]\nday_zone=-05:00\n", -5 * 3600, false},
      {"[site]\nday_zone=Beijing\n", 8 * 3600, true},
      // A note after the zone is the user's, not part of it.
      {"[site]\nday_zone=+08:00 ; shop time\n", 8 * 3600, false},
      {"[site]\nday_zone=-05:00# New York\n", -5 * 3600, false},
      {"[site]\nday_zone= ; none given\n", 8 * 3600, false},
      {"[site]\nday_zone=Beijing ; shop time\n", 8 * 3600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const SiteSettings sites = ParseSiteSettings(c.file);
    EXPECT_EQ(ShopZoneOffsetSeconds(sites), c.seconds);
    EXPECT_EQ(sites.dayZoneRejected, c.rejected);
  }
  EXPECT_EQ(ShopZoneOffsetSeconds(ReadSiteSettings("/nonexistent/bexol-site.ini")), 8 * 3600);
}

TEST(ShopDay, TheDayIsTheShopsWhateverTheMachinesZone) {
  const int shanghai = 8 * 3600;
  const struct {
    std::time_t now;
    int zone;
    std::time_t dayStart;
    const char* text;
  } cases[] = {
      {1765843200, shanghai, 1765814400, "2025-12-16"},      // 2025-12-16 08:00 in UTC+8
      {1765814400, shanghai, 1765814400, "2025-12-16"},      // the shop's midnight itself
      {1765814399, shanghai, 1765728000, "2025-12-15"},      // a second before it
      {1765900799, shanghai, 1765814400, "2025-12-16"},      // 23:59:59 shop time, 15:59:59 UTC
      {1765843200, 0, 1765843200, "2025-12-16"},             // a shop in UTC
      {1765843199, -5 * 3600, 1765774800, "2025-12-15"},     // 18:59:59 the day before, west of UTC
      {1765843200, 14 * 3600, 1765792800, "2025-12-16"},     // far east
      {1709164800, shanghai, 1709136000, "2024-02-29"},      // a leap day
      {-1, shanghai, -28800, "1970-01-01"},                  // before 1970 in UTC, still 1970 in the shop
      {-28801, shanghai, -28800 - 86400, "1969-12-31"},
  };
  for (const char* machine : {"UTC0", "EST5EDT", "AEST-10AEDT,M10.1.0,M4.1.0/3", "NZST-12"}) {
    const testsupport::FixedZone fixed(machine);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(machine) + " " + std::to_string(c.now) + " " + std::to_string(c.zone));
      EXPECT_EQ(ShopDayStart(c.now, c.zone), c.dayStart);
      EXPECT_EQ(NextShopMidnight(c.now, c.zone), c.dayStart + 86400);
      EXPECT_EQ(ShopDayText(c.now, c.zone), c.text);
    }
  }
}

// A context whose pauses move a wall clock on by their length; `jump` runs after each.
class WallWait : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  Context context{dir.Path().string(), SecretKeyFiles{dir.File("key"), dir.File("machine-id")}};
  testsupport::MemoryDesk desk;
  std::time_t wall = 1765843200;
  std::vector<int64_t> pauses;
  std::function<void()> jump;

  void SetUp() override {
    context.SetClocks([] { return int64_t{0}; }, [this] { return wall; });
    context.SetPauseFunction([this](Desk&, int64_t amount, int unit) {
      ASSERT_EQ(unit, 1);
      pauses.push_back(amount);
      wall += amount;
      if (jump) jump();
    });
  }
};

TEST_F(WallWait, LooksAtTheWallClockEveryMinuteUntilTheTarget) {
  PauseUntilWallTime(context, desk, wall + 150);
  EXPECT_EQ(pauses, (std::vector<int64_t>{60, 60, 30}));
  PauseUntilWallTime(context, desk, wall - 10);  // already past: no pause at all
  EXPECT_EQ(pauses.size(), 3u);
}

TEST_F(WallWait, AMachineThatSleptPastTheTargetStartsAtTheNextLook) {
  const std::time_t target = wall + 16 * 3600;
  jump = [this, target] {
    if (pauses.size() == 2) wall = target + 3 * 3600;  // suspended overnight
  };
  PauseUntilWallTime(context, desk, target);
  EXPECT_EQ(pauses.size(), 2u);
}

TEST_F(WallWait, AClockSetBackKeepsWaitingForTheTimeItself) {
  const std::time_t target = wall + 120;
  jump = [this] {
    if (pauses.size() == 1) wall -= 3600;
  };
  PauseUntilWallTime(context, desk, target);
  EXPECT_EQ(wall, target);
  EXPECT_EQ(pauses.size(), 62u);  // 60, the clock an hour back, then 61 more looks
}

TEST_F(WallWait, TheStopRequestEndsTheWait) {
  jump = [this] {
    if (pauses.size() == 3) context.RequestStop();
  };
  PauseUntilWallTime(context, desk, wall + 24 * 3600);
  EXPECT_EQ(pauses.size(), 3u);
}

}  // namespace
}  // namespace bexol
