#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/drawn_pictures.h"
#include "app/form_widgets.h"
#include "app/gui_text.h"
#include "app/log_box.h"
#include "app/main_window.h"
#include "app/program_look.h"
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
  QTest::mouseClick(Find<QLineEdit>(window, "编辑框7"), Qt::LeftButton);
  EXPECT_EQ(window.ControlText("编辑框4"), Gbk("\r\n账号：如果登录失败用绑定手机号作为账号试试\r\n"));
  Find<QLineEdit>(window, "编辑框5")->setFocus(Qt::MouseFocusReason);
  Find<QLineEdit>(window, "编辑框7")->setFocus(Qt::BacktabFocusReason);  // again, though it stands in the log
  EXPECT_EQ(CountLogLines(window.ControlText("编辑框4")), 4);

  tabs->setCurrentIndex(1);
  Find<QLineEdit>(window, "编辑框1")->setFocus(Qt::TabFocusReason);
  EXPECT_NE(window.ControlText("编辑框4").find(Gbk("数量<：")), std::string::npos);
  Find<QLineEdit>(window, "编辑框3")->setFocus(Qt::ShortcutFocusReason);
  EXPECT_NE(window.ControlText("编辑框4").find(Gbk("价格>：")), std::string::npos);

  window.SetControlText("编辑框4", Lines(189));
  QTest::mouseClick(Find<QPlainTextEdit>(window, "编辑框2")->viewport(), Qt::LeftButton);
  EXPECT_EQ(window.ControlText("编辑框4"), "");
}

// Focus that Qt gives back (tab switch, closed pop-up, window activation) logs nothing.
TEST(MainWindow, HelpTextsIgnoreFocusThatQtRestores) {
  MainWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* tabs = Find<QTabWidget>(window, "选择夹1");
  tabs->setCurrentIndex(1);
  auto* quantity = Find<QLineEdit>(window, "编辑框1");
  QTest::mouseClick(quantity, Qt::LeftButton);
  ASSERT_TRUE(quantity->hasFocus());
  const std::string once = window.ControlText("编辑框4");
  ASSERT_NE(once, "");

  tabs->setCurrentIndex(0);
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(quantity->hasFocus());

  QMenu popup;
  popup.addAction(QStringLiteral("x"));
  popup.popup(quantity->mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
  popup.close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(quantity->hasFocus());

  for (const Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
    SCOPED_TRACE(reason);
    Find<QLineEdit>(window, "编辑框3")->setFocus(reason);  // the box of the other help text, too
    quantity->setFocus(reason);
  }
  EXPECT_EQ(CountLogLines(window.ControlText("编辑框4")), CountLogLines(once));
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
  window.FitColumn(2);  // no cell text: the title keeps its width
  EXPECT_GE(header->sectionSize(2), header->sectionSizeHint(2));
  EXPECT_GT(header->sectionSize(2), 10);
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

  // A fitted column is exactly as wide as the view's own sizing of its cells would make it.
  const char* texts[] = {"", "7", "2026-12-31 23:59:59", "海鲜礼盒 2kg 装", "Wide WWW text"};
  for (const char* text : texts) {
    window.ClearTable();
    window.AppendRow(TableRow{"1", Gbk(text), "x"});
    window.AppendRow(TableRow{"2", "1", "x"});
    window.FitColumn(1);
    EXPECT_EQ(header->sectionSize(1), std::max(static_cast<QAbstractItemView*>(window.Table())->sizeHintForColumn(1), header->sectionSizeHint(1))) << text;
  }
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
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QProgressBar>(window, "进度条1")->geometry(), QRect(-8, 490, 864, 16));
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

// At the starting size every control below the tab control is in view: the table with
// its horizontal scroll bar, the progress bar and the bottom row with the export button.
TEST(MainWindow, StartingClientAreaShowsTheWholeBottom) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.size(), QSize(kClientWidth, kClientHeight));
  const QRect client = window.rect();
  for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!child->isVisibleTo(&window) || child->isWindow()) continue;
    SCOPED_TRACE(child->objectName().toStdString());
    EXPECT_LE(child->geometry().bottom(), client.bottom());
  }
  auto* progress = Find<QProgressBar>(window, "进度条1");
  EXPECT_EQ(progress->geometry(), QRect(-8, 490, 864, 16));
  EXPECT_EQ(Find<QPushButton>(window, "读数据按钮1")->geometry(), QRect(745, 504, 52, 32));
  EXPECT_EQ(window.Table()->geometry(), QRect(-8, 0, 864, 488));

  // Rows wider than the table bring up its scroll bar, which must not be cut.
  window.SetCellText(window.AppendRow(TableRow{"1", std::string(400, 'W')}), 5, std::string(400, 'W'));
  QCoreApplication::processEvents();
  QScrollBar* bar = window.Table()->horizontalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const QRect barOnWindow(bar->mapTo(&window, QPoint(0, 0)), bar->size());
  EXPECT_LE(barOnWindow.bottom(), client.bottom());
  EXPECT_LT(barOnWindow.bottom(), progress->y());
}

// Buttons of several lines draw them with the labels' tight step, so 按钮5's three lines
// fit its 48 pixels (the font's own line spacing needs 51).
TEST(MainWindow, MultiLineButtonTextsFitTheirButtons) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const char* name : {"按钮5", "按钮4"}) {
    SCOPED_TRACE(name);
    auto* button = window.findChild<FormButton*>(Ui(name));
    ASSERT_NE(button, nullptr);
    const QRect area = button->TextArea();
    const QSize extent = button->TextExtent();
    EXPECT_LE(extent.width(), area.width());
    EXPECT_LE(extent.height(), area.height());
    EXPECT_TRUE(button->rect().contains(area));
  }
  auto* loop = window.findChild<FormButton*>(Ui("按钮5"));
  EXPECT_EQ(loop->TextExtent().height(), 3 * FormLineStep(loop->font()));
  EXPECT_GT(3 * loop->fontMetrics().lineSpacing(), loop->height()) << "the loose step would not fit";
  // Drawn: the middle line's ink lies in the middle third of the button.
  const QImage image = loop->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  int inkRows = 0;
  for (int y = static_cast<int>(20 * ratio); y < static_cast<int>(28 * ratio); ++y) {
    for (int x = static_cast<int>(8 * ratio); x < static_cast<int>(24 * ratio); ++x) {
      if (qGray(image.pixel(x, y)) < 100) {
        ++inkRows;
        break;
      }
    }
  }
  EXPECT_GT(inkRows, 0);
}

// Every label's wrapped text fits its box, the long texts of 标签7 and 标签8 included.
TEST(MainWindow, LabelTextsFitTheirBoxes) {
  MainWindow window;
  const QList<FormLabel*> labels = window.findChildren<FormLabel*>();
  EXPECT_EQ(labels.size(), 9);
  for (FormLabel* label : labels) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_LE(label->TextHeight(), label->height());
    EXPECT_GT(label->TextHeight(), 0);
  }
  EXPECT_EQ(Find<FormLabel>(window, "标签8")->TextHeight(), 18 * 13);  // two of its lines wrap
}

// The "=" of every aligned line of 标签7 stands in one column, as the text was spaced for.
TEST(MainWindow, EqualsColumnsLineUpInTheInfoLabels) {
  MainWindow window;
  for (const char* name : {"标签7", "标签8"}) {
    SCOPED_TRACE(name);
    auto* label = Find<QLabel>(window, name);
    const QFontInfo info(label->font());
    EXPECT_EQ(info.family(), "Noto Sans Mono CJK SC");
    EXPECT_EQ(info.pixelSize(), 12);
    const QFontMetricsF metrics(label->font());
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(Ui("关时")), metrics.horizontalAdvance(QStringLiteral("id  ")));
  }
  const QFontMetricsF metrics(Find<QLabel>(window, "标签7")->font());
  QList<qreal> columns;
  for (const QString& line : Find<QLabel>(window, "标签7")->text().split(QLatin1Char('\n'))) {
    const qsizetype at = line.indexOf(QStringLiteral("  =  "));
    if (at < 0) continue;
    columns << metrics.horizontalAdvance(line.left(line.indexOf(QLatin1Char('='))));
  }
  ASSERT_EQ(columns.size(), 7);
  for (const qreal x : columns) EXPECT_DOUBLE_EQ(x, columns.front());
}

TEST(ProgramLook, QtSpeaksChinese) {
  struct Case {
    QLocale user;
    QLocale expected;
  };
  const QLocale zhCN(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
  const Case cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), zhCN},
      {QLocale(QLocale::German, QLocale::Germany), zhCN},
      {QLocale::c(), zhCN},
      {QLocale(QLocale::Chinese, QLocale::Taiwan), QLocale(QLocale::Chinese, QLocale::Taiwan)},
      {zhCN, zhCN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.name().toStdString());
    EXPECT_EQ(QtTextLocale(c.user), c.expected);
  }
  // The test program starts with ApplyProgramLook, as the program does: the standard
  // context menu of an edit box is in Chinese, whatever the user's locale.
  QLineEdit box;
  std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  QStringList items;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) items << action->text().section(QLatin1Char('\t'), 0, 0);  // less the shortcut
  }
  ASSERT_FALSE(items.isEmpty());
  for (const QString& item : items) {
    SCOPED_TRACE(item.toStdString());
    EXPECT_TRUE(std::any_of(item.begin(), item.end(), [](QChar c) { return c.script() == QChar::Script_Han; }));
  }
  if (QLocale::system().language() != QLocale::Chinese) {
    EXPECT_TRUE(items.contains(Ui("全选")));
  }
}

// The pictures are drawn at the pixel ratio they are shown at, not scaled up.
TEST(DrawnPictures, AreDrawnAtTheDevicePixelRatio) {
  for (const qreal ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    const QPixmap picture = OneStopPicture(ratio);
    EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(picture.size(), (QSizeF(kOneStopPictureWidth, kOneStopPictureHeight) * ratio).toSize());

    const QSize iconSize(kOneStopPictureWidth - 6, kOneStopPictureHeight - 6);
    const QPixmap shown = OneStopIcon().pixmap(iconSize, ratio);
    EXPECT_EQ(shown.size(), (QSizeF(iconSize) * ratio).toSize());
    EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), ratio);
    const QPixmap icon = ProgramIcon().pixmap(QSize(32, 32), ratio);
    EXPECT_EQ(icon.size(), (QSizeF(32, 32) * ratio).toSize());
  }
  // Sharp, not a stretched 1x picture: at ratio 2 the edges of the text have detail that
  // a 2x stretch (pixels in 2x2 blocks) cannot have.
  const QImage sharp = OneStopPicture(2.0).toImage();
  const QImage stretched = OneStopPicture(1.0).toImage().scaled(sharp.size());
  int differing = 0;
  for (int y = 0; y < sharp.height(); ++y) {
    for (int x = 0; x < sharp.width(); ++x) differing += sharp.pixel(x, y) != stretched.pixel(x, y);
  }
  EXPECT_GT(differing, 1000);
  EXPECT_FALSE(OneStopIcon().pixmap(QSize(82, 107), QIcon::Disabled).isNull());
}

}  // namespace
}  // namespace bexol

namespace bexol {
namespace {

// A name no control carries is a caller's mistake, never a quiet "".
TEST(WindowDesk, AControlNameTheWindowDoesNotKnowFailsTheTest) {
  static MainWindow* window = nullptr;
  MainWindow shown;
  window = &shown;
  EXPECT_NONFATAL_FAILURE(window->ControlText("按钮99"), "no control named");
  EXPECT_NONFATAL_FAILURE(window->SetEnabled("编辑框99", false), "no control named");
}

}  // namespace
}  // namespace bexol
