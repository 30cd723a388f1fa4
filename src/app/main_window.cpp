/*
 * Builds the main window in code: the activity table on the left, a tab control with four pages on
 * the right, a progress bar under the table, a row of buttons at the bottom and the row menu.
 * Widgets get object names, and the click binding and the help texts find them by these names, so
 * a name must match wherever it is used. Controls on a tab page carry their form position as a
 * property and are shifted once the pages have an offset. Event filters do the rest: one corrects
 * positions, one restricts number boxes, one blocks input, and the window itself watches for
 * focus.
 */
#include "app/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <cmath>

#include "app/drawn_pictures.h"
#include "app/form_widgets.h"
#include "app/gui_text.h"
#include "app/integer_key_filter.h"
#include "app/log_box.h"
#include "app/program_look.h"
#include "desk/control_names.h"
#include "text/convert.h"
#include "trial/category_table.h"

namespace bexol {
namespace {

// The entries stand in the order of the table's column indexes; moving one changes which title and
// width a column gets.
struct ColumnSpec {
  const char* title;
  int width;  // 0 hides the column until it is fitted
};
constexpr std::array<ColumnSpec, kColumnCount> kColumns = {{
    {"序号", 35}, {"id", 70}, {"开时", 0}, {"关时", 20}, {"sku", 0},
    {"名称", 600}, {"数量", 50}, {"jp", 0}, {"价格", 90}, {"rid", 0},
}};

// A box is matched by object name, and its text appears only if the box also has the main window
// installed as its event filter.
struct HelpText {
  const char* box;
  const char* text;
};
constexpr HelpText kHelpTexts[] = {
    {controls::kQuantityLimitBox, "\r\n数量<：数量为该商品提供试用数量，等同于获得试用名额，如提供数量为5份试用，则在申请成功的名单中随机选取5人获得试用机会\r\n"},
    {controls::kAccountBox, "\r\n账号：如果登录失败用绑定手机号作为账号试试\r\n"},
    {controls::kFilterWordsBox, "\r\n过滤词：即为申请前需要过滤掉的商品关键词，如想申请手机类产品，但是采集手机类会有很多手机壳 则添加关键词【手机壳】过滤掉。用空格分词 注意不要用连续多个空格\r\n"},
    {controls::kKeepWordsBox, "\r\n保留词：名称含保留词的商品不会被过滤词删除（数量、价格限制照常）。用空格分词\r\n"},
    {controls::kPriceLimitBox, "\r\n价格>：就是价格下限~~ 未报价商品价格为 -1 未采集价格商品为 0 \r\n"},
    {controls::kDailyLimitBox, "\r\n每日：每天最多申请成功的数量，0 为不限；所有运行合计\r\n"},
};

// The name, not the text, identifies a button: several buttons share the text "读".
struct ButtonSpec {
  const char* name;
  const char* text;
  QRect place;
  bool enabled;
};

constexpr const char* kPersonalCentreText =
    "说明：\r\n\r\n个人中心功能 ： 目前采集前一百页已申请商品 登陆后使用此功能\r\n\r\n此界面标题说明：\r\n\r\n\r\n"
    "sku   =  结束时间 的标准格式\r\n\r\n根据 关时 排序 sku列作为参考\r\n\r\n可以根据你的中选CD找到准确的商品\r\n\r\n"
    "鼠标右键点击 浏览商品=打开目标试用 可以去关注店铺【玄学提高成功率】\r\n\r\n如果有效请反馈";
constexpr const char* kCouponText =
    "说明：\r\n\r\n优惠卷采集功能 自动采集京东前一百页优惠卷\r\n\r\n此页面标题说明：\r\n\r\nid    =  优惠券面值\r\n"
    "关时  =  低消金额\r\n开时  =  优惠券类型\r\nsku   =  与店铺卷叠加\r\n名称  =  购物限制\r\n"
    "数量  =  低消 和 面值 的差值 即 理论最低消费\r\njp    =  低消 和 面值 的比值 即 理论最低折扣\r\n\r\n"
    "鼠标右键点击 浏览商品=打开优惠券所在页面";

// The property keeps the position as first given. Placing always starts from it, so repeated runs
// do not add up their offsets.
constexpr const char* kFormPos = "formPos";

// Positions on a tab page are given from the tab control's corner; the page itself
// starts below the tab bar, so its children are moved by the page's offset.
class TabPagePlacer : public QObject {
 public:
  TabPagePlacer(QTabWidget* tabs, QObject* parent) : QObject(parent), tabs_(tabs) {}

  void PlaceAll() {
    for (int i = 0; i < tabs_->count(); ++i) {
      QWidget* page = tabs_->widget(i);
      // With the page 2 pixels right and 30 below the tab control's corner, a child given at (8,
      // 40) moves to (6, 10). Direct children without the property, such as those Qt adds, are
      // left alone.
      const QPoint offset = page->mapTo(tabs_, QPoint(0, 0));
      for (QObject* child : page->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property(kFormPos).isValid()) w->move(w->property(kFormPos).toPoint() - offset);
      }
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The offset depends on the tab bar's height and on the page's place, neither of which is
    // final until layout, so positions are computed anew on these events. The event itself still
    // goes on to its receiver.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) PlaceAll();
    return QObject::eventFilter(watched, event);
  }

 private:
  QTabWidget* tabs_;
};

// On a tab page the geometry set here has the right size but a provisional position; the property
// lets TabPagePlacer correct it later.
template <typename W>
W* Make(QWidget* parent, const char* name, QRect place, bool onTabPage) {
  auto* w = new W(parent);
  w->setObjectName(Ui(name));
  w->setGeometry(place);
  if (onTabPage) w->setProperty(kFormPos, place.topLeft());
  return w;
}

FormLabel* MakeLabel(QWidget* page, const char* name, const char* text, QRect place) {
  auto* label = Make<FormLabel>(page, name, place, true);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->setText(ToWidgetLineBreaks(Ui(text)));
  return label;
}

QPushButton* MakeButton(QWidget* parent, const ButtonSpec& spec, bool onTabPage) {
  // Texts of several lines need the tight line step to fit buttons made for a 12-pixel font.
  const bool severalLines = std::string_view(spec.text).find("\r\n") != std::string_view::npos;
  QPushButton* button = severalLines ? Make<FormButton>(parent, spec.name, spec.place, onTabPage)
                                     : Make<QPushButton>(parent, spec.name, spec.place, onTabPage);
  button->setText(ToWidgetLineBreaks(Ui(spec.text)));
  button->setEnabled(spec.enabled);
  return button;
}

// A help text answers a focus the user gave, not one Qt restores after a tab switch, a
// closed pop-up or a window activation.
bool IsFocusGivenByUser(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    default:
      return false;
  }
}

// Swallows the user's input to every widget of the program.
class InputBlocker : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        // Returning true in a filter on the application object ends the event before any widget
        // gets it. Paint, timer and close events are not listed, so while input is blocked the
        // window still redraws and can be closed.
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

}  // namespace

ActivityTable::ActivityTable(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // The view may then take one row's height for all rows, which keeps long lists fast but requires
  // rows of equal height.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setColumnCount(kColumnCount);
  QStringList titles;
  for (const ColumnSpec& c : kColumns) titles << Ui(c.title);
  setHeaderLabels(titles);
  // Must come before the widths are set: a section cannot be made narrower than the minimum, so
  // columns of width 0 would otherwise stay visible.
  header()->setMinimumSectionSize(0);
  header()->setResizeContentsPrecision(-1);  // fitting looks at every row, not the first thousand
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int i = 0; i < kColumnCount; ++i) header()->resizeSection(i, kColumns[static_cast<size_t>(i)].width);
}

void ActivityTable::FitColumn(int column) {
  // The header text counts as well as the cells, so a column with short values still shows its
  // title. The 0 guards against a negative size hint.
  header()->resizeSection(column, std::max({WidestText(column), header()->sectionSizeHint(column), 0}));
}

int ActivityTable::WidestText(int column) const {
  // The item delegate sizes a cell as its text plus a focus margin each side. Measured here
  // directly: the view's own sizing lays out every cell in full, tens of milliseconds for a
  // collection's rows.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QFontMetricsF metrics(option.font);
  // -1 marks a table without rows, which gives width 0; rows with empty text measure 0 and still
  // get the margins.
  qreal widest = -1;
  for (int i = 0, count = topLevelItemCount(); i < count; ++i) {
    widest = std::max(widest, metrics.horizontalAdvance(topLevelItem(i)->text(column)));
  }
  if (widest < 0) return 0;
  // Rounding up avoids cutting off the last fraction of a pixel. A text 63.2 wide with a focus
  // margin of 2 gives 64 + 2 * (2 + 1) = 70.
  return static_cast<int>(std::ceil(widest)) + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1);
}

bool ActivityTable::RowsHiddenBelow() const {
  const int count = topLevelItemCount();
  // A scroll bar maximum of 0 means that all rows fit. The count is tested first because there is
  // no last item to measure in an empty table.
  if (count == 0 || verticalScrollBar()->maximum() == 0) return false;
  // bottom() is the last pixel row of the item: in a viewport 400 high, 399 is still fully visible
  // and 400 is not. Scrolled to the end, the result is false, as new rows may then come into
  // sight.
  return visualItemRect(topLevelItem(count - 1)).bottom() >= viewport()->height();
}

void ActivityTable::AppendItems(const QList<QTreeWidgetItem*>& items) {
  // Rows that land below rows already hidden change nothing in sight but the scroll bar, yet
  // the view's relayout repaints every visible cell and the header: hold those repaints back.
  // The scroll bar is already shown then, so the viewport keeps its size.
  const bool unseen = isVisible() && RowsHiddenBelow();
  QWidget* const quiet[] = {viewport(), header()->viewport()};
  if (unseen) {
    // The attribute is set directly because setUpdatesEnabled(true) would schedule a full repaint
    // on release, the very cost to be avoided.
    for (QWidget* w : quiet) w->setAttribute(Qt::WA_UpdatesDisabled, true);
  }
  addTopLevelItems(items);
  // The view would otherwise put the layout off to the event loop, where it would run after
  // updates are allowed again and repaint after all.
  executeDelayedItemsLayout();
  if (unseen) {
    for (QWidget* w : quiet) w->setAttribute(Qt::WA_UpdatesDisabled, false);
  }
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), integerFilter_(new IntegerKeyFilter(this)) {
  setWindowTitle(QStringLiteral("bexol "));
  setWindowIcon(ProgramIcon());
  BuildTable();

  tabs_ = Make<FormTabWidget>(this, controls::kTabs, QRect(864, 0, 448, 464), false);
  auto* placer = new TabPagePlacer(tabs_, this);
  const char* tabTitles[] = {"基本操作", "高级设置", "个人中心", "优惠卷"};
  QWidget* pages[4] = {};
  for (int i = 0; i < 4; ++i) {
    pages[i] = new QWidget;
    tabs_->addTab(pages[i], Ui(tabTitles[i]));
    pages[i]->installEventFilter(placer);
  }
  // The page stack can move inside the tab control without its pages moving within the stack, so
  // it is watched too.
  if (auto* stack = tabs_->findChild<QStackedWidget*>()) stack->installEventFilter(placer);
  BuildBasicTab(pages[0]);
  BuildSettingsTab(pages[1]);
  BuildInfoTabs(pages[2], pages[3]);
  tabs_->setCurrentIndex(0);
  // Runs after the pages are filled, as only children that already exist are placed.
  placer->PlaceAll();

  progress_ = Make<QProgressBar>(this, controls::kProgressBar, QRect(120, 450, 120, 16), false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);

  timer_ = new QTimer(this);
  timer_->setObjectName(Ui(controls::kTimer));
  connect(timer_, &QTimer::timeout, this, [this] {
    // The handler is looked up at each tick, so it can be set or replaced after construction, and
    // a tick without one does nothing.
    if (timerTickHandler_) timerTickHandler_();
  });

  // Never seen, but still found by name, so OnClicked can bind a handler to it.
  auto* hidden = MakeButton(this, {controls::kKeywordFilterButton, "", QRect(824, 232, 56, 24), true}, false);
  hidden->setVisible(false);
  BuildBottomRow();
  BuildRowMenu();
  trayMenu_ = std::make_unique<QMenu>();

  move(kWindowX, kWindowY);
  resize(kClientWidth, kClientHeight);
}

MainWindow::~MainWindow() {
  // Rows left in pendingRows_ belong to this window and are freed here.
  qDeleteAll(pendingRows_);
  if (inputBlocker_) qApp->removeEventFilter(inputBlocker_.get());
}

void MainWindow::BuildTable() {
  // The table starts 8 pixels left of the window's edge and ends at 856, which leaves a gap of 8
  // before the tab control at 864.
  table_ = Make<ActivityTable>(this, controls::kActivityTable, QRect(-8, 0, 864, 488), false);
  rowFlushTimer_ = new QTimer(this);
  // One start gives one flush, rows first and then progress; the timer must be started again for
  // what arrives later.
  rowFlushTimer_->setSingleShot(true);
  rowFlushTimer_->setInterval(kRowFlushMilliseconds);
  connect(rowFlushTimer_, &QTimer::timeout, this, [this] {
    FlushRows();
    FlushProgress();
  });
}

void MainWindow::BuildBasicTab(QWidget* page) {
  log_ = Make<LogBox>(page, controls::kLogBox, QRect(8, 24, 360, 302), true);

  const ButtonSpec buttons[] = {
      {controls::kCollectButton, "读", QRect(368, 24, 52, 32), true},
      {controls::kFilterButton, "筛", QRect(368, 86, 52, 32), true},
      {controls::kCheckButton, "查", QRect(368, 148, 52, 32), true},
      {controls::kApplyButton, "试", QRect(368, 210, 52, 32), true},
      {controls::kLikeButton, "赞", QRect(368, 272, 52, 32), true},
      {controls::kLoginButton, "登录", QRect(225, 338, 32, 32), true},
      {controls::kLoopButton, "循环\r\n闪电\r\n试用", QRect(225, 372, 32, 48), true},
      {controls::kRefreshButton, "刷新", QRect(225, 419, 32, 32), true},
  };
  // The returned pointers are not kept: the page owns the buttons, and later access goes through
  // their names.
  for (const ButtonSpec& b : buttons) MakeButton(page, b, true);

  MakeLabel(page, "标签1", "账号：", QRect(17, 334, 32, 32));
  auto* account = Make<QLineEdit>(page, controls::kAccountBox, QRect(53, 339, 160, 24), true);
  MakeLabel(page, "标签2", "密码：", QRect(17, 374, 32, 32));
  auto* password = Make<QLineEdit>(page, controls::kPasswordBox, QRect(53, 380, 160, 24), true);
  password->setEchoMode(QLineEdit::Password);
  password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"
  MakeLabel(page, "标签3", "验证码：", QRect(5, 422, 40, 32));
  Make<QLineEdit>(page, controls::kCaptchaBox, QRect(53, 427, 48, 24), true);
  auto* captcha = Make<QLabel>(page, controls::kCaptchaPicture, QRect(117, 414, 96, 40), true);
  captcha->setAlignment(Qt::AlignCenter);

  // A picture button: the picture stands for the text "按钮".
  auto* oneStop = MakeButton(page, {controls::kOneStopButton, "", QRect(257, 339, 88, 113), false}, true);
  oneStop->setIcon(OneStopIcon());
  oneStop->setIconSize(QSize(kOneStopPictureWidth - 6, kOneStopPictureHeight - 6));
  oneStop->setToolTip(Ui("一条龙服务"));
  // Only for the help text on focus; typing in the account box is not restricted.
  account->installEventFilter(this);
}

void MainWindow::BuildSettingsTab(QWidget* page) {
  auto* categories = Make<QListWidget>(page, controls::kCategoryList, QRect(16, 26, 256, 86), true);
  for (int i = 0; i < kCategoryCount; ++i) {
    // The row number equals the category index, so the list must be neither sorted nor filled in
    // another order.
    auto* item = new QListWidgetItem(FromGbk(CategoryName(i)), categories);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // The list starts locked; the button beside it is a separate widget and stays usable.
  categories->setEnabled(false);
  MakeButton(page, {controls::kCategoryLockButton, "调整\r\n分类", QRect(272, 24, 64, 88), true}, true);

  MakeLabel(page, "标签4", "过滤词 空格分词", QRect(15, 116, 192, 24));
  auto* words = Make<QPlainTextEdit>(page, controls::kFilterWordsBox, QRect(16, 143, 320, 73), true);
  words->setPlainText(Ui("海鲜 厕所 护垫 情趣 私处 生鲜 性感 蕾丝 孕 幼儿 婴儿 产妇 手链 神油 精油 药 手机壳 钢化膜 30天 少女"));
  words->installEventFilter(this);

  MakeLabel(page, "标签10", "保留词", QRect(16, 220, 48, 24));
  auto* keep = Make<QLineEdit>(page, controls::kKeepWordsBox, QRect(64, 223, 272, 20), true);
  keep->installEventFilter(this);

  MakeLabel(page, "标签5", "数量<", QRect(16, 246, 40, 24));
  auto* quantity = Make<QLineEdit>(page, controls::kQuantityLimitBox, QRect(64, 249, 32, 20), true);
  quantity->setText(QStringLiteral("10"));
  MakeLabel(page, "标签6", "价格 >", QRect(117, 247, 43, 24));
  auto* price = Make<QLineEdit>(page, controls::kPriceLimitBox, QRect(168, 249, 64, 20), true);
  price->setText(QStringLiteral("-1"));
  MakeLabel(page, "标签9", "每日", QRect(240, 247, 32, 24));
  auto* daily = Make<QLineEdit>(page, controls::kDailyLimitBox, QRect(272, 249, 48, 20), true);
  daily->setText(QStringLiteral("300"));
  for (QLineEdit* box : {quantity, price, daily}) {
    // Of two filters the one installed last runs first. The window's own filter passes each event
    // on, so the integer check still sees the key presses.
    box->installEventFilter(integerFilter_);
    box->installEventFilter(this);
  }
  auto* follow = Make<QCheckBox>(page, controls::kFollowShopBox, QRect(16, 282, 144, 24), true);
  follow->setText(Ui("申请同时关注店铺"));
  auto* skipKnown = Make<QCheckBox>(page, controls::kSkipKnownBox, QRect(168, 282, 144, 24), true);
  skipKnown->setText(Ui("跳过已知商品"));
  skipKnown->setChecked(true);
}

void MainWindow::BuildInfoTabs(QWidget* personalPage, QWidget* couponPage) {
  // Their "=" columns are spaced for a font in which a Chinese character is two Latin wide;
  // in it 标签8 wraps to 18 lines, which fit its 248 pixels at a step of 13, not 14.
  for (FormLabel* label : {MakeLabel(personalPage, "标签8", kPersonalCentreText, QRect(40, 56, 352, 248)),
                           MakeLabel(couponPage, "标签7", kCouponText, QRect(48, 56, 352, 248))}) {
    label->setFont(ColumnTextFont(font()));
    // The step is derived from the label's font, so the font has to be set first.
    label->SetLineStep(FormLineStep(label->font()) - 1);
  }
  MakeButton(personalPage, {controls::kMyTrialsButton, "读取", QRect(168, 304, 80, 32), true}, true);
  MakeButton(couponPage, {controls::kCouponButton, "读取", QRect(192, 336, 80, 32), true}, true);
}

void MainWindow::BuildBottomRow() {
  const ButtonSpec buttons[] = {
      {controls::kSpareButton8, "读", QRect(178, 504, 52, 32), false}, {controls::kSpareButton7, "读", QRect(259, 504, 52, 32), false},
      {controls::kSpareButton6, "读", QRect(340, 504, 52, 32), false}, {controls::kSpareButton4, "取", QRect(502, 504, 52, 32), false},
      {controls::kSpareButton3, "存", QRect(583, 504, 52, 32), false}, {controls::kExportButton, "写", QRect(745, 504, 52, 32), true},
  };
  // These buttons are children of the window itself, so their positions hold as given and need no
  // shift by a page offset.
  for (const ButtonSpec& b : buttons) MakeButton(this, b, false);
}

void MainWindow::BuildRowMenu() {
  rowMenu_ = new QMenu(Ui(controls::kRowMenu), this);
  rowMenu_->setObjectName(Ui(controls::kRowMenu));
  for (const char* item : {controls::kBrowseRowItem, controls::kApplyRowItem, controls::kDeleteRowItem}) {
    QAction* action = rowMenu_->addAction(Ui(item));
    // The menu owns the action, and OnClicked searches the menu's children by this name.
    action->setObjectName(Ui(item));
  }
}

// Buttons are searched first, on the tab pages too, then the actions of the row menu; false means
// that nothing has this name and the handler was dropped. Each call adds a connection, so binding
// a name twice runs both handlers on one click.
bool MainWindow::OnClicked(std::string_view name, std::function<void()> handler) {
  const QString objectName = Ui(name);
  if (auto* button = findChild<QAbstractButton*>(objectName)) {
    connect(button, &QAbstractButton::clicked, this, [handler = std::move(handler)] { handler(); });
    return true;
  }
  if (auto* action = rowMenu_->findChild<QAction*>(objectName)) {
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return true;
  }
  return false;
}

void MainWindow::ShowTrayIcon() {
  // Without a system tray tray_ stays empty, and the program runs on without an icon.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = std::make_unique<QSystemTrayIcon>(ProgramIcon());
  tray_->setToolTip(QStringLiteral("bexol"));
  // The tray icon does not take ownership of its menu, so trayMenu_ has to live as long as the
  // icon uses it.
  tray_->setContextMenu(trayMenu_.get());
  tray_->show();
}

// The layout handler: the progress bar sits 2 pixels below the table, as wide as it.
void MainWindow::LayOut() {
  const QRect t = table_->geometry();
  // This replaces the place given at construction and keeps only the height: a table at (-8, 0) of
  // 864 by 488 puts the bar at y = 490, 864 wide.
  progress_->setGeometry(t.left(), t.top() + t.height() + 2, t.width(), progress_->height());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

// A switch, not a counter: blocking twice installs one filter, and a single unblock lifts it.
void MainWindow::BlockInput(bool block) {
  if (block && !inputBlocker_) {
    inputBlocker_ = std::make_unique<InputBlocker>();
    qApp->installEventFilter(inputBlocker_.get());
  } else if (!block && inputBlocker_) {
    qApp->removeEventFilter(inputBlocker_.get());
    inputBlocker_.reset();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!destroyed_) {
    // Set before the handler runs, so a second close event arriving during the handler does not
    // start it again.
    destroyed_ = true;
    if (destroyHandler_) destroyHandler_();
  }
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && IsFocusGivenByUser(static_cast<QFocusEvent*>(event)->reason())) {
    const QString name = watched->objectName();
    for (const HelpText& help : kHelpTexts) {
      // The text goes to the log as GBK, the form the log box stores. The focus event is not
      // consumed, so the box gets its focus as usual.
      if (name == Ui(help.box)) AppendLog(Gbk(help.text));
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace bexol
