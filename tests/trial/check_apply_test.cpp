// The applied-state check and the applications against a scripted trial site: what goes on
// the wire, which rows get marked, and the pause after every application.
#include <QAction>
#include <QMenu>

#include <algorithm>

#include "app/gui_text.h"
#include "text/convert.h"
#include "trial/peer_fixture.h"
#include "trial/trial_requests.h"

namespace bexol::testing {
namespace {

using testsupport::ScriptedAnswer;

TEST_F(PeerTest, CheckAsksTwentyIdsAtATimeAndMarksOnlyWholeIds) {
  // Both requests get this answer. The id 41234 contains 1, 2, 3, 4, 12, 23 and 123, and 21
  // contains 1 and 2, so matching by substring would mark rows that were never applied for. An
  // empty id, as in row 4, would be found in any text.
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true,"data":[{"activityId":21,"applied":true},{"activityId":41234}]})"));
  std::vector<TableRow> rows = Numbered(25);
  rows[3] = Row("123");
  rows[4] = Row("");
  AppendRows(rows);
  CheckAppliedState(*context, *window);

  // A request has twenty places whatever the number of ids. Five ids need four commas between them
  // and fifteen more for the empty places, nineteen in all.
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

// The number of requests is the row count divided by twenty, rounded down, plus one: 0 rows give 1
// request, 25 give 2 and 40 give 3. The last one therefore holds no ids when the rows fill their
// batches exactly.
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
  // The word true stands in the message here and in the script of the next answer, so looking for
  // it anywhere in the text would mark rows 12 and 13 as successes.
  trial.Enqueue(ScriptedAnswer::Ok(R"({"success":false,"code":"X","message":"true or not"})"));
  trial.Enqueue(ScriptedAnswer::Ok(R"(<html><script>var loaded = true;</script></html>)"));
  // The second and fourth rows hold a mark where the id belongs. They are passed over, so five
  // rows use up just the three queued answers.
  AppendRows({Row("11", "a"), Row("已申请", "b"), Row("12", "c"), Row("申请成功", "d"), Row("13", "e")});
  Click("读数据按钮9");
  EXPECT_EQ(NewRequestLines(), (std::vector<std::string>{Get("/migrate/apply?activityId=11&source=0"),
                                                         Get("/migrate/apply?activityId=12&source=0"),
                                                         Get("/migrate/apply?activityId=13&source=0")}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"申请成功", "已申请", "12", "申请成功", "13"}));
  // The web page where JSON belongs counts as the shop pushing back: the pause doubles.
  EXPECT_EQ(pauses, (std::vector<Pause>{{7000, 0}, {7000, 0}, {14000, 0}}));
  const auto lines = LogLines();
  // An application logs the answer, the id and the row's second value run together, as in 11a
  // below. The unknown wording and the longer pause add a line each, and the closing line makes
  // six.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], R"({"success":true,"code":"APPLY_OK","message":"申请成功！"})"
                      "11a");
  EXPECT_EQ(lines[2], "未识别的回答：true or not");  // a wording no table knows
  EXPECT_EQ(lines[4], "申请受限，下次申请间隔 14 秒");
  EXPECT_EQ(lines[5], "全部商品已申请完成  <(￣︶￣)>");
}

TEST_F(PeerTest, FollowingTheShopAndTheRowMenuApplication) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true})"));
  AppendRows({Row("11")});
  // A mark in column 1 does not hold back the row menu. It takes the id from column 9, which still
  // says 11, whereas the button for all rows skips a row marked here.
  window->SetCellText(0, 1, Gbk("申请成功"));
  // Each click flips the flag: the first application goes out with source=1, the one after the
  // second click with source=0.
  Click("选择框1");
  EXPECT_EQ(context->FollowShopFlag(), "1");
  window->Table()->setCurrentItem(window->Table()->topLevelItem(0));
  window->RowMenu()->findChild<QAction*>(Ui("申请当前商品"))->trigger();
  Click("选择框1");
  window->RowMenu()->findChild<QAction*>(Ui("申请当前商品"))->trigger();
  EXPECT_EQ(NewRequestLines(), (std::vector<std::string>{Get("/migrate/apply?activityId=11&source=1"),
                                                         Get("/migrate/apply?activityId=11&source=0")}));
  EXPECT_EQ(LogLines().front(), R"({"success":true}11)");
  // The second application waits for the application clock; nothing else pauses.
  EXPECT_EQ(pauses, (std::vector<Pause>{{7000, 0}}));
  EXPECT_EQ(Column(1).front(), "申请成功");
}

TEST_F(PeerTest, TheRowMenuSendsNothingWithoutASelectionOrForAMarkedId) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true})"));
  AppendRows({Row("11")});
  window->Table()->setCurrentItem(nullptr);
  window->Table()->clearSelection();
  ApplyCurrentRow(*context, *window);
  // Column 9 is where the row menu reads its id, so the mark has to stand there to stop the
  // request.
  window->SetCellText(0, 9, Gbk("已申请"));
  window->Table()->setCurrentItem(window->Table()->topLevelItem(0));
  ApplyCurrentRow(*context, *window);
  EXPECT_TRUE(NewRequestLines().empty());
  // Both refusals are silent: the log box stays empty as well.
  EXPECT_EQ(window->ControlText("编辑框4"), "");
}

TEST_F(PeerTest, AnUnreachableSiteMarksNothingAndThePauseStillFollows) {
  AppendRows({Row("1", "a")});
  // Nothing listens on port 1: the connection is refused at once.
  settingsDir.Write("bexol-site.ini", "[site]\ntrial=127.0.0.1:1\n");
  // The address written above takes effect only once the settings are loaded again.
  context->LoadSiteSettings();
  const ApplyTally tally = ApplyAll(*context, *window);
  // The row keeps its id, so a later run can apply for it again.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1"}));
  // No answer at all counts as the shop pushing back.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"1a", "申请受限，下次申请间隔 14 秒", "全部商品已申请完成  <(￣︶￣)>"}));
  EXPECT_EQ(pauses, (std::vector<Pause>{{14000, 0}}));
  // The one failed application counts in both tallies, as refused and as throttled.
  EXPECT_EQ(tally.refused, 1);
  EXPECT_EQ(tally.throttled, 1);
}

// Each answer carries ids of the rows somewhere in its text, but only a bare array or an object
// with success true may mark them. The other answers must leave column 1 alone and log why: a
// message with a known wording for a busy shop gives the one line for throttling, other refusals
// give a failure line, and the wording no table knows is logged too.
TEST_F(PeerTest, OnlyADataAnswerMarksRows) {
  const struct {
    const char* what;
    std::string answer;
    std::vector<std::string> marks;  // column 1 of rows 1, 2, 3 afterwards
    std::vector<std::string> lines;  // the log lines between the check's two
  } cases[] = {
      {"login page echoing the ids",
       "\r\n  <html><form action=\"/login?ReturnUrl=%2Fuser%2FgetApplyStateByActivityIds%3FactivityIds%3D1%2C2%2C3\">"
       "<input name=\"activityIds\" value=\"1,2,3\"></form></html>",
       {"1", "2", "3"}, {"检查失败：不是数据应答"}},
      {"refusal with a message", R"({"success":false,"message":"\u53c2\u6570\u9519\u8bef","data":[1,2]})",
       {"1", "2", "3"}, {"检查失败：参数错误", "未识别的回答：参数错误"}},
      {"busy", R"({"success":false,"message":"\u7cfb\u7edf\u7e41\u5fd9","data":[1,2]})", {"1", "2", "3"},
       {"检查受限：系统繁忙"}},
      {"refusal without a message", R"({"success":false,"data":"1,2"})", {"1", "2", "3"},
       {"检查失败：不是数据应答", R"(未识别的回答：{"success":false,"data":"1,2"})"}},
      {"object without success", R"({"data":[1,2]})", {"1", "2", "3"},
       {"检查失败：不是数据应答", R"(未识别的回答：{"data":[1,2]})"}},
      {"plain text", "1,2", {"1", "2", "3"}, {"检查失败：不是数据应答", "未识别的回答：1,2"}},
      {"array", "[1,2]", {"已申请", "已申请", "3"}, {}},
      {"success", R"({"success":true,"data":[{"activityId":2}]})", {"1", "已申请", "3"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The table and the log are reset for each case, or the marks and lines of one would be
    // counted in the next.
    window->ClearTable();
    AppendRows({Row("1"), Row("2"), Row("3")});
    window->SetControlText("编辑框4", "");
    trial.SetDefault(ScriptedAnswer::Ok(c.answer));
    const CheckTally tally = CheckAppliedState(*context, *window);
    EXPECT_EQ(Column(1), c.marks);
    std::vector<std::string> lines = {"检查商品是否已申请。。。", "检查商品完成。。。"};
    // The case's own lines go between the opening and the closing line, which are written whether
    // the check succeeds or not.
    lines.insert(lines.begin() + 1, c.lines.begin(), c.lines.end());
    EXPECT_EQ(LogLines(), lines);
    EXPECT_EQ(tally.marked, static_cast<int>(std::count(c.marks.begin(), c.marks.end(), "已申请")));
    // This holds for the login page too; the flag is set by the NOT_LOGIN answer in the next test.
    EXPECT_FALSE(tally.notLoggedIn);
  }
}

TEST_F(PeerTest, ACheckThatSaysNotLoggedInAsksNothingMore) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":false,"code":"NOT_LOGIN","message":"请先登录","data":[]})"));
  AppendRows(Numbered(45));
  const CheckTally tally = CheckAppliedState(*context, *window);
  EXPECT_TRUE(tally.notLoggedIn);
  // Forty-five rows would take three requests. The first answer ends the check, yet the closing
  // line is still logged.
  EXPECT_EQ(NewRequestLines().size(), 1u);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"检查商品是否已申请。。。", "检查失败：请先登录", "检查商品完成。。。"}));
}

TEST_F(PeerTest, RowsDeletedOrReplacedDuringAPauseAreNeverConfused) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true})"));
  AppendRows({Row("1", "a"), Row("2", "b"), Row("3", "c"), Row("4", "d")});
  // Inside the first pause the user deletes row "b" and a sort puts "d" first.
  duringPause = [this](size_t n) {
    // The callback runs in every pause, so the table is changed in the first one only.
    if (n != 1) return;
    window->DeleteRow(1);
    // After the deletion the rows are a, c, d, so index 2 is d. Taking an item out does not
    // destroy it, and the same item goes back in at the top.
    QTreeWidgetItem* last = Table()->takeTopLevelItem(2);
    Table()->insertTopLevelItem(0, last);
  };
  ApplyAll(*context, *window);
  // The run follows the items and not their row numbers: d is still applied for although it now
  // stands above the current row, a is not sent twice, and the deleted b is left out.
  EXPECT_EQ(NewRequestLines(), (std::vector<std::string>{Get("/migrate/apply?activityId=1&source=0"),
                                                         Get("/migrate/apply?activityId=3&source=0"),
                                                         Get("/migrate/apply?activityId=4&source=0")}));
  EXPECT_EQ(Column(9), (std::vector<std::string>{"4", "1", "3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"申请成功", "申请成功", "申请成功"}));

  // A collection inside the pause empties the table: nothing more is sent.
  window->ClearTable();
  AppendRows({Row("7"), Row("8")});
  pauses.clear();
  // With no pages the collection empties the table, brings no new rows and sends no list request,
  // so the one request counted below is the application for 7.
  context->SetPageCount(0);
  duringPause = [this](size_t n) {
    if (n == 1) Click("读数据按钮");
  };
  ApplyAll(*context, *window);
  EXPECT_EQ(NewRequestLines().size(), 1u);
  EXPECT_EQ(window->RowCount(), 0);
}

TEST_F(PeerTest, ACheckFromItsButtonRunsBesideTheWindow) {
  trial.SetDefault(ScriptedAnswer::Ok(R"({"success":true,"data":[{"activityId":2}]})"));
  AppendRows({Row("1"), Row("2")});
  Click("读数据按钮5");
  // The click returns before the check is done. The loop keeps the window's events running until
  // the opening and closing lines are both logged, and gives up after 500 waits so that a stuck
  // check fails the test instead of hanging it.
  for (int i = 0; i < 500 && LogLines().size() < 2; ++i) window->WaitPumping(10);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "已申请"}));
}

}  // namespace
}  // namespace bexol::testing
