// Writing the table to bexol.csv, opening a row's page, the row menu and deleting a row.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "app/gui_text.h"
#include "app/table_commands.h"
#include "support/url_catcher.h"
#include "table_fixture.h"
#include "text/convert.h"

namespace bexol::testing {
namespace {

// An RFC 4180 reader: quoted fields with doubled quotes, CR LF between records.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // A record is stored only at a CR LF outside quotes, so text after the last CR LF is not
  // returned. A comma just before the CR LF adds one empty field to the record.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one: the field "a""b" reads as a"b,
      // and the extra increment skips the second quote of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return records;
}

using CsvTest = TableTest;
using BrowseTest = TableTest;

TEST_F(CsvTest, TwoRowsGiveTwoLinesOfTenCellsEachFollowedByAComma) {
  // The second row supplies one cell only; its expected line is still the 2 followed by ten
  // commas, one for each column.
  window->AppendRows({{"1", "101", "", "", "", Gbk("名称"), "", "", "-1", "101"}, {"2"}});
  QTest::mouseClick(window->findChild<QPushButton*>(Ui("读数据按钮1")), Qt::LeftButton);
  EXPECT_EQ(work.Read("bexol.csv"), "1,101,,,," + Gbk("名称") + ",,,-1,101,\r\n2,,,,,,,,,,\r\n");
  window->ClearTable();
  ExportCsv(*window);
  EXPECT_EQ(work.Read("bexol.csv"), "");
  // Read returns "" for a missing file as well, so this check is what shows that exporting an
  // empty table leaves an empty file.
  EXPECT_TRUE(std::filesystem::exists(work.File("bexol.csv")));
}

TEST_F(CsvTest, CellsWithCommasQuotesOrLineBreaksAreQuoted) {
  const std::string name = Gbk("好物, 第\"2\"代\r\n加长");
  window->AppendRows({{"1", "7", "", "", "", name, "a\"b"}});
  ExportCsv(*window);
  const auto records = ReadCsv(work.Read("bexol.csv"));
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].size(), 11u);  // ten cells and the empty piece after the last comma
  EXPECT_EQ(records[0][5], ToGbk(FromGbk(name)));
  EXPECT_EQ(records[0][6], "a\"b");
  EXPECT_EQ(records[0][10], "");
}

TEST_F(CsvTest, AFailedWriteLogsOneLine) {
  std::filesystem::create_directory(work.File("bexol.csv"));  // a directory cannot be replaced by a file
  window->AppendRows({{"1"}});
  ExportCsv(*window);
  EXPECT_EQ(window->ControlText("编辑框4"), Gbk("写入 bexol.csv 失败\r\n"));
}

TEST_F(BrowseTest, OpensActivityIdsOnTheTrialSiteAndWholeAddresses) {
  settings.Write("bexol-site.ini", "[site]\ntrial=try.test:8080\n");
  context->LoadSiteSettings();
  // The catcher has to exist before the first browse call, since otherwise Qt would hand http and
  // https addresses to the desktop's real browser.
  testsupport::UrlCatcher catcher;
  // These two values sit on either side of a length limit: the 15-character one is expected as a
  // page on the trial site, the 16-character one is opened as a whole address.
  const std::string fifteen = "123456789012345";
  const std::string sixteen = "http://a.test/xy";
  window->AppendRows({{"1", "", "", "", "", "", "", "", "", fifteen},
                      {"2", "", "", "", "", "", "", "", "", sixteen},
                      {"3", "", "", "", "", "", "", "", "", "HTTPS://coupons.test/coupons.html?page=3"},
                      {"4", "", "", "", "", "", "", "", "", "file:///etc/passwd#long"},
                      {"5", "", "", "", "", "", "", "", "", Gbk("已申请")},
                      {"6", "", "", "", "", "", "", "", "", "javascript:alert(1)//"}});
  BrowseCurrentRow(*context, *window);  // nothing selected: nothing happens
  for (int row = 0; row < 6; ++row) {
    Select(row);
    BrowseCurrentRow(*context, *window);
  }
  // Seven calls give four pages: the first had no row selected, and the file and javascript rows
  // end up in the log instead. QUrl lowers the HTTPS scheme. The Chinese cell is only six bytes in
  // GBK, so it is treated like an id, and its name appears as percent-encoded UTF-8.
  EXPECT_EQ(catcher.opened, (QStringList{"http://try.test:8080/123456789012345.html", "http://a.test/xy",
                                         "https://coupons.test/coupons.html?page=3",
                                         "http://try.test:8080/%E5%B7%B2%E7%94%B3%E8%AF%B7.html"}));
  EXPECT_EQ(window->ControlText("编辑框4"), Gbk("只打开 http 和 https 地址，未打开：file:///etc/passwd#long\r\n"
                                                "只打开 http 和 https 地址，未打开：javascript:alert(1)//\r\n"));
}

TEST_F(BrowseTest, AnActivityIdWithoutATrialSiteIsNotOpened) {
  testsupport::UrlCatcher catcher;
  // "42" is short enough to count as an activity id, so opening it needs the trial site, which
  // this test never configures. The log names the missing site and no page reaches the catcher.
  window->AppendRows({{"1", "", "", "", "", "", "", "", "", "42"}});
  Select(0);
  BrowseCurrentRow(*context, *window);
  EXPECT_TRUE(catcher.opened.isEmpty());
  EXPECT_EQ(window->ControlText("编辑框4"), Gbk("未配置的站点（不会访问）：trial\r\n"));
}

TEST_F(BrowseTest, TheRowMenuNeedsASelectedRowAndDeleteTakesIt) {
  window->resize(1312, 484);
  window->show();
  window->AppendRows({{"1"}, {"2"}, {"3"}});
  QMenu* menu = window->RowMenu();
  QStringList items;
  for (QAction* action : menu->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{Ui("浏览当前商品"), Ui("申请当前商品"), Ui("删除当前商品")}));

  // Emitting the signal by hand stands for a right click. No row is selected yet, so the menu must
  // stay hidden; the same signal after Select(1) must show it.
  emit window->Table()->customContextMenuRequested(QPoint(10, 10));
  EXPECT_FALSE(menu->isVisible());
  Select(1);
  emit window->Table()->customContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(menu->isVisible());
  // findChild matches the object name, not the visible text, so this lookup relies on the action
  // carrying its caption as its object name too.
  menu->findChild<QAction*>(Ui("删除当前商品"))->trigger();
  menu->hide();
  // Row index 1 held "2", so "1" and "3" remain and the last row moves up to index 1.
  ASSERT_EQ(window->RowCount(), 2);
  EXPECT_EQ(window->CellText(0, 0), "1");
  EXPECT_EQ(window->CellText(1, 0), "3");
  // Deleting may leave another row selected; clearing the selection makes the next call run
  // without one, and the count has to stay at two.
  window->Table()->clearSelection();
  DeleteCurrentRow(*window);
  EXPECT_EQ(window->RowCount(), 2);
}

}  // namespace
}  // namespace bexol::testing

