// The small parts of the hub: the log ring's numbering and the daily pass's time.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "serve/log_ring.h"
#include "serve/profile_settings.h"
#include "settings/profile_folder.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "trial/loop_schedule.h"

namespace bexol::serve {
namespace {

TEST(LogRingTest, KeepsTheNewestLinesNumberedWithoutGaps) {
  int changes = 0;
  LogRing ring([&] { ++changes; }, 3);
  EXPECT_TRUE(ring.After(0, 10).empty());
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(ring.Add("line " + std::to_string(i), i), i);
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(ring.Newest(), 5);
  const std::vector<LogLine> all = ring.After(0, 10);  // lines 1 and 2 fell out
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].sequence, 3);
  EXPECT_EQ(all[0].text, "line 3");
  EXPECT_EQ(ring.After(3, 1).at(0).sequence, 4);
  EXPECT_TRUE(ring.After(5, 10).empty());
  EXPECT_TRUE(ring.After(99, 10).empty());
}

TEST(ProfileNamesTest, OnlyFoldersWithProfileNames) {
  testsupport::TempDir root;
  for (const char* folder : {"work", "default", "a.b_c-1", "with space"}) {
    std::filesystem::create_directories(root.Path() / folder);
  }
  root.Write("bexol-site.ini", "");
  EXPECT_EQ(ProfileNamesIn(root.Path().string()), (std::vector<std::string>{"a.b_c-1", "default", "work"}));
  EXPECT_TRUE(ProfileNamesIn(root.File("missing")).empty());
}

TEST(DailyTimeTest, ClocksAndTheNextPass) {
  const struct {
    const char* text;
    std::optional<int> second;
  } clocks[] = {{"07:30", 27000}, {"00:00", 0}, {"23:59", 86340}, {"24:00", {}}, {"7:30", {}}, {"07:60", {}},
                {"", {}},         {"ab:cd", {}}};
  for (const auto& c : clocks) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SecondOfDay(c.text), c.second);
    if (c.second) {
      EXPECT_EQ(ClockText(*c.second), c.text);
    }
  }

  const testsupport::FixedZone zone("Asia/Shanghai");
  std::tm at{};
  at.tm_year = 126;
  at.tm_mon = 11;
  at.tm_mday = 17;
  at.tm_hour = 9;
  at.tm_isdst = -1;
  const std::time_t nine = std::mktime(&at);
  EXPECT_EQ(NextDailyTime(nine, 10 * 3600), nine + 3600) << "later today";
  EXPECT_EQ(NextDailyTime(nine, 9 * 3600), nine + 24 * 3600) << "now is not after now: tomorrow";
  EXPECT_EQ(NextDailyTime(nine, 3600), nine + 16 * 3600) << "tomorrow";
  for (int i = 0; i < 50; ++i) {
    const int second = RandomDailySecond();
    EXPECT_GE(second, 0);
    EXPECT_LT(second, kDailyWindowSeconds);
  }
}

}  // namespace
}  // namespace bexol::serve
