// The small parts of the hub: the log ring's numbering and the daily pass's time.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "context/context.h"
#include "serve/log_ring.h"
#include "serve/serve_desk.h"
#include "serve/profile_settings.h"
#include "settings/profile_folder.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "text/convert.h"
#include "trial/loop_schedule.h"

namespace bexol::serve {
namespace {

TEST(LogRingTest, KeepsTheNewestLinesNumberedWithoutGaps) {
  int changes = 0;
  // The second argument is the ring's capacity, so the fourth and fifth Add each push out the
  // oldest line. The callback runs once per Add, whether or not a line falls out, which gives 5
  // changes for 5 lines.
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

TEST(ServeDeskTest, TheLogGoesIntoTheRingAndTheStepFollowsThePass) {
  testsupport::TempDir folder;
  Context context(folder.Path().string(), SecretKeyFiles{folder.File("key"), folder.File("machine-id")});
  LogRing ring;
  ServeDesk desk(context, ring);
  EXPECT_FALSE(desk.InPass());
  desk.AppendLog(Gbk("循环申请"));  // a line arrives whole, however it is written
  desk.AppendLog(Gbk("开始\r\n"));
  EXPECT_TRUE(desk.InPass());
  EXPECT_EQ(desk.Step(), "开始");
  // The upper bound becomes the total in the step text, so progress 3 later reads as 3/12.
  desk.SetProgressRange(0, 12);
  desk.AppendLog(Gbk("采集开始。。。\r\n"));
  desk.SetProgress(3);
  EXPECT_EQ(desk.Step(), "采集 3/12");
  desk.AppendLog(Gbk("检查商品完成。。。\r\n"));
  TableRow row;
  row[kRowIdColumn] = "384120";
  desk.AppendRow(row);
  // The cell is addressed by the row's key, not its position. Its success text raises the count in
  // the step.
  EXPECT_TRUE(desk.SetCellTextOf(desk.KeyOfRow(0), 0, kRowIdColumn, Gbk("申请成功")));
  EXPECT_EQ(desk.Step(), "申请 成功 1");
  desk.AppendLog(Gbk("本轮：采集 1，筛后 1，已申请 0，新申请 1，失败 0，结束：全部完成\r\n"));
  EXPECT_FALSE(desk.InPass());

  const std::vector<LogLine> lines = ring.After(0, 10);
  // Five AppendLog calls make four lines, because the first two pieces share one line break. Row,
  // cell and progress changes add no log line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "循环申请开始");
  EXPECT_EQ(lines[1].text, "采集开始。。。");
  EXPECT_GT(lines[0].atMs, 0);
}

TEST(ProfileNamesTest, OnlyFoldersWithProfileNames) {
  testsupport::TempDir root;
  for (const char* folder : {"work", "default", "a.b_c-1", "with space"}) {
    std::filesystem::create_directories(root.Path() / folder);
  }
  // A plain file beside the folders must not be listed. The names come back sorted, and "with
  // space" is refused for its space.
  root.Write("bexol-site.ini", "");
  EXPECT_EQ(ProfileNamesIn(root.Path().string()), (std::vector<std::string>{"a.b_c-1", "default", "work"}));
  EXPECT_TRUE(ProfileNamesIn(root.File("missing")).empty());
}

TEST(DailyTimeTest, ClocksAndTheNextPass) {
  const struct {
    const char* text;
    // An empty optional marks text that must be refused; 07:30 is 7 * 3600 + 30 * 60 = 27000.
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

  // The daily time is the shop's whatever the machine's zone: 09:00 of 2026-12-17 in UTC+8.
  const testsupport::FixedZone zone("America/New_York");
  const std::time_t nine = 1797469200;
  const int shop = 8 * 3600;
  EXPECT_EQ(NextDailyTime(nine, 10 * 3600, shop), nine + 3600) << "later today";
  EXPECT_EQ(NextDailyTime(nine, 9 * 3600, shop), nine + 24 * 3600) << "now is not after now: tomorrow";
  // 01:00 has already passed at 09:00, so the next one is 24 - 8 = 16 hours ahead.
  EXPECT_EQ(NextDailyTime(nine, 3600, shop), nine + 16 * 3600) << "tomorrow";
  // With a zero offset the same instant reads 01:00, so 02:00 is one hour away.
  EXPECT_EQ(NextDailyTime(nine, 2 * 3600, 0), nine + 3600) << "a shop in UTC: 02:00 UTC";
  for (int i = 0; i < 50; ++i) {
    const int second = RandomDailySecond();
    EXPECT_GE(second, 0);
    EXPECT_LT(second, kDailyWindowSeconds);
  }
}

}  // namespace
}  // namespace bexol::serve
