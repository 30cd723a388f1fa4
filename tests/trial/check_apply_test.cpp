// The applied-state check and the applications against a scripted trial site: what goes on
// the wire, which rows get marked, and the pause after every application.
#include <QAction>
#include <QMenu>

#include <algorithm>

#include "app/gui_text.h"
#include "support/loopback_server.h"
#include "text/convert.h"
#include "trial/trial_fixture.h"
#include "trial/trial_requests.h"

namespace bexol::testing {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;

class PeerTest : public TrialTest {
 protected:
  LoopbackServer trial;
  size_t seen = 0;

  void SetUp() override {
    TrialTest::SetUp();
    ASSERT_TRUE(trial.Started());
    UseTrialPeer(trial);
    OpenWindow();
    context->Cookies().ReplaceWith("thor=abc");
    seen = trial.RequestCount();
    window->SetControlText("编辑框4", "");
  }
  // Request lines of the requests since the last call.
  std::vector<std::string> NewRequestLines() {
    std::vector<std::string> lines;
    const std::vector<std::string> all = trial.Requests();
    for (size_t i = seen; i < all.size(); ++i) lines.push_back(testsupport::RequestLine(all[i]));
    seen = all.size();
    return lines;
  }
  std::vector<TableRow> Numbered(int count) {
    std::vector<TableRow> rows;
    for (int i = 1; i <= count; ++i) rows.push_back(Row(std::to_string(i), "n" + std::to_string(i)));
    return rows;
  }
};

std::string Get(const std::string& target) { return "GET " + target + " HTTP/1.1"; }

TEST_F(PeerTest, CheckAsksTwentyIdsAtATimeAndMarksOnlyWholeIds) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true,"data":[{"activityId":21,"applied":true},{"activityId":41234}]})"));
  std::vector<TableRow> rows = Numbered(25);
  rows[3] = Row("123");
  rows[4] = Row("");
  AppendRows(rows);
  CheckAppliedState(*context, *window);

  std::string second = "/user/getApplyStateByActivityIds?activityIds=21,22,23,24,25" + std::string(15, ',');
  const auto lines = NewRequestLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], Get(second));
  EXPECT_EQ(Column(1)[20], "已申请");
  for (int r = 0; r < 25; ++r) {
    if (r != 20) {
      EXPECT_NE(Column(1)[static_cast<size_t>(r)], "已申请") << r;
    }
  }
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"检查商品是否已申请。。。", "检查商品完成。。。"}));
  // The session and the header block of a browser go with every request.
  const auto headers = testsupport::RequestHeaderLines(trial.Requests().back());
  for (const char* line : {"Cookie: thor=abc", "Upgrade-Insecure-Requests: 1", "Accept-Language: zh-CN,zh;q=0.8"}) {
    EXPECT_NE(std::find(headers.begin(), headers.end(), line), headers.end()) << line;
  }
}

TEST_F(PeerTest, CheckBatchesFollowTheRowCount) {
  trial.SetDefault(ScriptedAnswer::Ok("{}"));
  CheckAppliedState(*context, *window);
  EXPECT_EQ(NewRequestLines(), (std::vector<std::string>{Get("/user/getApplyStateByActivityIds?activityIds=" +
                                                             std::string(19, ','))}));
  AppendRows(Numbered(40));
  CheckAppliedState(*context, *window);
  const auto lines = NewRequestLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], Get("/user/getApplyStateByActivityIds?activityIds=" + std::string(19, ',')));
}

TEST_F(PeerTest, ApplyMarksOnlyRealSuccessesSkipsMarkedRowsAndPausesAfterEveryRequest) {
  trial.Enqueue(ScriptedAnswer::Ok(R"({"success":true,"code":"APPLY_OK","message":"申请成功！"})"));
  trial.Enqueue(ScriptedAnswer::Ok(R"({"success":false,"code":"X","message":"true or not"})"));
  trial.Enqueue(ScriptedAnswer::Ok(R"(<html><script>var loaded = true;</script></html>)"));
  AppendRows({Row("11", "a"), Row("已申请", "b"), Row("12", "c"), Row("申请成功", "d"), Row("13", "e")});
  Click("读数据按钮9");
  EXPECT_EQ(NewRequestLines(), (std::vector<std::string>{Get("/migrate/apply?activityId=11&source=0"),
                                                         Get("/migrate/apply?activityId=12&source=0"),
                                                         Get("/migrate/apply?activityId=13&source=0")}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"申请成功", "已申请", "12", "申请成功", "13"}));
  EXPECT_EQ(pauses, (std::vector<Pause>{{7000, 0}, {7000, 0}, {7000, 0}}));
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"success":true,"code":"APPLY_OK","message":"申请成功！"})"
                      "11a");
  EXPECT_EQ(lines[3], "全部商品已申请完成  <(￣︶￣)>");
}

TEST_F(PeerTest, FollowingTheShopAndTheRowMenuApplication) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true})"));
  AppendRows({Row("11")});
  window->SetCellText(0, 1, Gbk("申请成功"));
  Click("选择框1");
  EXPECT_EQ(context->FollowShopFlag(), "1");
  window->Table()->setCurrentItem(window->Table()->topLevelItem(0));
  window->RowMenu()->findChild<QAction*>(Ui("申请当前商品"))->trigger();
  Click("选择框1");
  window->RowMenu()->findChild<QAction*>(Ui("申请当前商品"))->trigger();
  EXPECT_EQ(NewRequestLines(), (std::vector<std::string>{Get("/migrate/apply?activityId=11&source=1"),
                                                         Get("/migrate/apply?activityId=11&source=0")}));
  EXPECT_EQ(LogLines().front(), R"({"success":true}11)");
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(Column(1).front(), "申请成功");
}

TEST_F(PeerTest, RowsDeletedOrReplacedDuringAPauseAreNeverConfused) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true})"));
  AppendRows({Row("1", "a"), Row("2", "b"), Row("3", "c"), Row("4", "d")});
  // Inside the first pause the user deletes row "b" and a sort puts "d" first.
  duringPause = [this](size_t n) {
    if (n != 1) return;
    window->DeleteRow(1);
    QTreeWidgetItem* last = Table()->takeTopLevelItem(2);
    Table()->insertTopLevelItem(0, last);
  };
  ApplyAll(*context, *window);
  EXPECT_EQ(NewRequestLines(), (std::vector<std::string>{Get("/migrate/apply?activityId=1&source=0"),
                                                         Get("/migrate/apply?activityId=3&source=0"),
                                                         Get("/migrate/apply?activityId=4&source=0")}));
  EXPECT_EQ(Column(9), (std::vector<std::string>{"4", "1", "3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"申请成功", "申请成功", "申请成功"}));

  // A collection inside the pause empties the table: nothing more is sent.
  window->ClearTable();
  AppendRows({Row("7"), Row("8")});
  pauses.clear();
  context->SetPageCount(0);
  duringPause = [this](size_t n) {
    if (n == 1) Click("读数据按钮");
  };
  ApplyAll(*context, *window);
  EXPECT_EQ(NewRequestLines().size(), 1u);
  EXPECT_EQ(window->RowCount(), 0);
}

TEST_F(PeerTest, ACheckFromItsButtonRunsBesideTheWindow) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"data":[{"activityId":2}]})"));
  AppendRows({Row("1"), Row("2")});
  Click("读数据按钮5");
  for (int i = 0; i < 500 && LogLines().size() < 2; ++i) window->WaitPumping(10);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "已申请"}));
}

}  // namespace
}  // namespace bexol::testing
