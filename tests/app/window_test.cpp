#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/gui_text.h"
#include "app/log_box.h"
#include "app/main_window.h"
#include "text/convert.h"

namespace bexol {
namespace {

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

template <typename W>
W* Find(const MainWindow& window, const char* name) {
  return window.findChild<W*>(Ui(name));
}

TEST(LogBox, IsClearedWholeWhenItWouldShowItsLine191) {
  MainWindow window;
  for (int i = 0; i < 190; ++i) window.AppendLog("x\r\n");
  EXPECT_EQ(CountLogLines(window.ControlText("编辑框4")), 190);
  window.AppendLog("the 191st\r\n");
  EXPECT_EQ(window.ControlText("编辑框4"), "");
  EXPECT_TRUE(Find<QPlainTextEdit>(window, "编辑框4")->toPlainText().isEmpty());

  struct Case {
    const char* name;
    std::string text;
    int lines;
  };
  const Case cases[] = {
      {"blank lines count", "\r\n\r\n\r\n", 3},
      {"open last line counts", "a\r\nb", 2},
      {"lone LF is no break", "a\nb\r\n", 1},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountLogLines(c.text), c.lines);
  }
  window.AppendLog(Lines(189));
  window.AppendLog("\r\n\r\n");  // two blank lines take it to 191
  EXPECT_EQ(window.ControlText("编辑框4"), "");
}

TEST(LogBox, ShowsPlainTextAndKeepsTheSystemText) {
  MainWindow window;
  window.AppendLog(Gbk("<b>加载</b>\r\n"));
  window.AppendLog("a\r");
  window.AppendLog("\nb");
  EXPECT_EQ(window.ControlText("编辑框4"), Gbk("<b>加载</b>\r\na\r\nb"));
  EXPECT_EQ(Find<QPlainTextEdit>(window, "编辑框4")->toPlainText(), Ui("<b>加载</b>\na\nb"));
  EXPECT_TRUE(Find<QPlainTextEdit>(window, "编辑框4")->isReadOnly());
}

TEST(MainWindow, HelpTextsAreLoggedOnFocusAndCanClearTheLog) {
  MainWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* tabs = Find<QTabWidget>(window, "选择夹1");

  tabs->setCurrentIndex(0);
  Find<QLineEdit>(window, "编辑框7")->setFocus();
  EXPECT_EQ(window.ControlText("编辑框4"), Gbk("\r\n账号：如果登录失败用绑定手机号作为账号试试\r\n"));
  Find<QLineEdit>(window, "编辑框5")->setFocus();
  Find<QLineEdit>(window, "编辑框7")->setFocus();  // again, though it stands in the log already
  EXPECT_EQ(CountLogLines(window.ControlText("编辑框4")), 4);

  tabs->setCurrentIndex(1);
  Find<QLineEdit>(window, "编辑框1")->setFocus();
  EXPECT_NE(window.ControlText("编辑框4").find(Gbk("数量<：")), std::string::npos);
  Find<QLineEdit>(window, "编辑框3")->setFocus();
  EXPECT_NE(window.ControlText("编辑框4").find(Gbk("价格>：")), std::string::npos);

  window.SetControlText("编辑框4", Lines(189));
  Find<QPlainTextEdit>(window, "编辑框2")->setFocus();
  EXPECT_EQ(window.ControlText("编辑框4"), "");
}

TEST(MainWindow, IntegerBoxesTakeOnlyDigitsAndMinus) {
  MainWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Find<QTabWidget>(window, "选择夹1")->setCurrentIndex(1);
  for (const char* name : {"编辑框1", "编辑框3"}) {
    SCOPED_TRACE(name);
    auto* box = Find<QLineEdit>(window, name);
    box->clear();
    QTest::keyClicks(box, "a1-b2 .x3");
    EXPECT_EQ(box->text(), "1-23");
  }
  auto* account = Find<QLineEdit>(window, "编辑框7");
  QTest::keyClicks(account, "a1");
  EXPECT_EQ(account->text(), "a1");
  EXPECT_EQ(Find<QLineEdit>(window, "编辑框6")->echoMode(), QLineEdit::Password);
}

TEST(MainWindow, TableOperationsIgnoreRowsOutsideTheTable) {
  MainWindow window;
  for (int i = 0; i < 20; ++i) {
    TableRow row;
    row[0] = std::to_string(i + 1);
    row[1] = "id" + std::to_string(i);
    EXPECT_EQ(window.AppendRow(row), i);
  }
  EXPECT_EQ(window.CellText(25, 1), "");
  window.SetCellText(25, 1, Gbk("已申请"));
  window.SetCellText(3, 10, "x");
  EXPECT_EQ(window.RowCount(), 20);
  window.SetCellText(3, 1, Gbk("已申请"));
  EXPECT_EQ(window.CellText(3, 1), Gbk("已申请"));
  window.DeleteRow(0);
  EXPECT_EQ(window.CellText(0, 0), "2");
  EXPECT_EQ(window.SelectedRow(), -1);
  window.Table()->topLevelItem(4)->setSelected(true);
  EXPECT_EQ(window.SelectedRow(), 4);

  QHeaderView* header = window.Table()->header();
  const int widths[] = {35, 70, 0, 20, 0, 600, 50, 0, 90, 0};
  for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
  window.SetCellText(0, 6, "123456789012345");
  window.FitColumn(6);
  EXPECT_GT(header->sectionSize(6), 50);
  window.FitColumn(2);  // no cell text: the title alone does not widen it
  EXPECT_LT(header->sectionSize(2), 10);
  EXPECT_EQ(header->sectionSize(7), 0);
  window.ClearTable();
  EXPECT_EQ(window.RowCount(), 0);

  // Every row counts, however long the table: the widest text sits far down.
  for (int i = 0; i < 1500; ++i) window.AppendRow(TableRow{std::to_string(i + 1), "1"});
  window.FitColumn(1);
  const int narrow = header->sectionSize(1);
  window.SetCellText(1400, 1, std::string(40, 'W'));
  window.FitColumn(1);
  EXPECT_GT(header->sectionSize(1), narrow + 100);
}

TEST(MainWindow, ControlsStartAsPlaced) {
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), "bexol ");
  auto* oneStop = Find<QPushButton>(window, "按钮3");
  ASSERT_NE(oneStop, nullptr);
  EXPECT_FALSE(oneStop->isEnabled());
  EXPECT_FALSE(oneStop->icon().isNull());
  EXPECT_FALSE(Find<QPushButton>(window, "按钮6")->isVisibleTo(&window));
  for (const char* name : {"读数据按钮8", "读数据按钮7", "读数据按钮6", "读数据按钮4", "读数据按钮3"}) {
    EXPECT_FALSE(window.IsEnabled(name)) << name;
  }
  EXPECT_TRUE(window.IsEnabled("读数据按钮1"));
  EXPECT_EQ(Find<QPushButton>(window, "读数据按钮1")->geometry(), QRect(745, 504, 52, 32));
  EXPECT_FALSE(window.IsEnabled("选择列表框1"));
  EXPECT_EQ(Find<QListWidget>(window, "选择列表框1")->count(), 12);
  EXPECT_EQ(window.ControlText("按钮5"), Gbk("循环\r\n闪电\r\n试用"));
  EXPECT_EQ(window.ControlText("标签6"), Gbk("价格 >"));

  QStringList menu;
  for (QAction* a : window.RowMenu()->actions()) menu << a->text();
  EXPECT_EQ(menu, QStringList({Ui("浏览当前商品"), Ui("申请当前商品"), Ui("删除当前商品")}));
  EXPECT_EQ(window.RowMenu()->title(), Ui("菜单"));

  int clicks = 0;
  EXPECT_TRUE(window.OnClicked("读数据按钮1", [&] { ++clicks; }));
  EXPECT_TRUE(window.OnClicked("删除当前商品", [&] { clicks += 10; }));
  EXPECT_FALSE(window.OnClicked("no such control", [] {}));
  Find<QPushButton>(window, "读数据按钮1")->click();
  window.RowMenu()->actions().at(2)->trigger();
  EXPECT_EQ(clicks, 11);

  // The layout handler puts the progress bar 2 pixels below the table, as wide as it.
  window.show();
  window.resize(1400, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QProgressBar>(window, "进度条1")->geometry(), QRect(-8, 490, 864, 16));

  // Tab page controls are placed from the tab control's corner and lie below the tab bar.
  auto* tabs = Find<QTabWidget>(window, "选择夹1");
  auto* log = Find<QPlainTextEdit>(window, "编辑框4");
  EXPECT_EQ(log->mapTo(tabs, QPoint(0, 0)), QPoint(8, 24));
  EXPECT_GE(log->y(), 0);
  EXPECT_EQ(Find<QPushButton>(window, "按钮3")->mapTo(tabs, QPoint(0, 0)), QPoint(257, 339));
}

}  // namespace
}  // namespace bexol
