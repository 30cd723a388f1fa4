/*
 * Shows the stored applications, a summary per day and the won trials, and follows changes of the
 * history file while it is open. The applications come through a model with its own reading; days,
 * wins, exports and the look for changes run as work on reader_'s thread and return to the GUI
 * thread through PostBack. A timer asks whether the file changed; if so, the selection and scroll
 * position are noted, everything is read again, and the place is restored as the model reports its
 * rows. Flags and generation counters, touched on the GUI thread, keep these overlapping readings
 * apart.
 */
#include "app/history_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <fstream>

#include "app/applications_model.h"
#include "app/gui_text.h"
#include "app/history_cells.h"
#include "app/history_reader.h"
#include "app/main_window.h"
#include "app/table_commands.h"
#include "app/wins_table.h"
#include "context/context.h"
#include "desk/table_csv.h"
#include "trial/day_budget.h"
#include "trial/loop_schedule.h"
#include "trial/shop_time.h"

namespace bexol {
namespace {

constexpr int64_t kDayMs = 86400000;
// The order has to match the kDay…Column constants by which ShowDays fills the cells.
constexpr std::array<const char*, kDayColumnCount> kDayTitles = {
    "日期", "发送", "成功", "拒绝", "受限", "上限", "未登录", "无回答", "中选", "上限于", "轮数"};
// Pixels, in the order of the model's columns. A list shorter than the column count would still
// compile and give the remaining columns a width of 0. The last column is stretched to the
// window's edge anyway.
constexpr std::array<int, kApplicationsColumnCount> kColumnWidths = {140, 90, 330, 70, 50, 120, 56, 200};
// The filter's items: all, then each verdict.
// The filter's item of the won applications: no verdict's number.
constexpr int kWonFilter = -1;
// The order here is just the order in the box: each item carries its verdict as data, so the
// position is never converted to a verdict.
constexpr std::array<HistoryVerdict, 6> kFilterVerdicts = {HistoryVerdict::Success, HistoryVerdict::Refused,
                                                           HistoryVerdict::Throttled, HistoryVerdict::DailyCap,
                                                           HistoryVerdict::NotLoggedIn, HistoryVerdict::NoAnswer};
// The day table takes at most this share of the page's height; the applications the rest.
constexpr double kDayTableShare = 0.4;

// A cell of an application as the table shows it.
QString CellText(const QAbstractItemModel& model, int row, int column) {
  // A tab would split the cell when the text is pasted into a sheet.
  return model.index(row, column).data().toString().replace(QLatin1Char('\t'), QLatin1Char(' '));
}

}  // namespace

namespace {

// The cells of an application as the table shows them, for an export on the reader's thread.
std::vector<std::string> ExportCells(const history::StoredApplication& a, int zone) {
  // The cells must stay in the order of the model's columns, because ExportTo writes the title
  // line from the model's headers. A missing number of units or end time becomes an empty cell,
  // which keeps the later cells in their columns.
  const auto utf8 = [](const QString& text) { return text.toStdString(); };
  return {utf8(HistoryTimeText(a.sentAtMs, zone, QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
          a.activityId,
          utf8(OneLine(QString::fromStdString(a.name))),
          utf8(CentsText(a.priceCents)),
          a.units ? std::to_string(*a.units) : std::string(),
          a.endsAtMs ? utf8(HistoryTimeText(*a.endsAtMs, zone, QStringLiteral("yyyy-MM-dd HH:mm"))) : std::string(),
          utf8(ResultText(a)),
          utf8(OneLine(QString::fromStdString(a.message)))};
}

// One CSV line in the table's form: every cell followed by a comma, CR LF at the end.
std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (const std::string& cell : cells) line += CsvCell(cell) + ",";
  return line + "\r\n";
}

}  // namespace

// With Qt::Window it is a window of its own, yet still a child that is deleted with the main
// window. It must be made with new, since closing it deletes it.
HistoryWindow::HistoryWindow(Context& context, MainWindow& main)
    : QWidget(&main, Qt::Window),
      context_(context),
      main_(main),
      path_(history::HistoryPath(context.SettingsDirectory())),
      reader_(std::make_unique<HistoryReader>(path_)) {
  // The object name is also the key by which OpenHistoryWindow finds this window.
  setObjectName(Ui(kHistoryWindowName));
  setWindowTitle(Ui(kHistoryWindowName));
  setAttribute(Qt::WA_DeleteOnClose);

  auto* refresh = new QPushButton(Ui("刷新"), this);
  refresh->setObjectName(Ui(kHistoryRefreshButton));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(Ui(kHistoryPages));
  tabs_->setDocumentMode(true);
  // The order of the tabs has to agree with kWinsTab, the index ShowWins and LoadWins use.
  tabs_->addTab(MakeApplicationsTab(), Ui("申请"));
  tabs_->addTab(MakeWinsTab(), Ui("中选"));
  // Every time on both pages is the shop's, said once where the machine's zone differs.
  const std::string zoneNote = ShopZoneNote(ShopZoneOffsetSeconds(context.Sites()), context.WallMilliseconds());
  auto* corner = new QWidget(this);
  auto* cornerLayout = new QHBoxLayout(corner);
  cornerLayout->setContentsMargins(0, 0, 0, 0);
  zoneNote_ = new QLabel(QString::fromStdString(zoneNote), corner);
  zoneNote_->setObjectName(Ui(kHistoryZoneNote));
  zoneNote_->setVisible(!zoneNote.empty());
  cornerLayout->addWidget(zoneNote_);
  cornerLayout->addWidget(refresh);
  tabs_->setCornerWidget(corner);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(tabs_);

  connect(refresh, &QPushButton::clicked, this, &HistoryWindow::Refresh);
  resize(1100, 680);
  // These calls use the labels, tables and model, so they come after both tabs are built.
  ShowStatus();
  LoadDays();
  LoadWins();

  // The first look only takes note of the file as it is read now.
  CheckForChange();
  changeTimer_ = new QTimer(this);
  changeTimer_->setInterval(kHistoryChangeCheckMs);
  connect(changeTimer_, &QTimer::timeout, this, &HistoryWindow::CheckForChange);
  changeTimer_->start();
}

QWidget* HistoryWindow::MakeApplicationsTab() {
  auto* page = new QWidget(this);
  verdictBox_ = new QComboBox(page);
  verdictBox_->setObjectName(Ui(kHistoryVerdictBox));
  verdictBox_->addItem(Ui("全部"));
  // The verdict travels as item data. The first item has none, and its invalid QVariant is what
  // later stands for no filter.
  for (HistoryVerdict verdict : kFilterVerdicts) verdictBox_->addItem(VerdictText(verdict), static_cast<int>(verdict));
  verdictBox_->addItem(Ui("中选"), kWonFilter);
  search_ = new QLineEdit(page);
  search_->setObjectName(Ui(kHistorySearchBox));
  search_->setPlaceholderText(Ui("搜索名称"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(60);
  auto* exportButton = new QPushButton(Ui("导出…"), page);
  exportButton->setObjectName(Ui(kHistoryExportButton));
  exportButton->setToolTip(Ui("把当前筛选出的记录写入 CSV 文件"));
  status_ = new QLabel(page);
  status_->setObjectName(Ui(kHistoryStatus));
  status_->setTextFormat(Qt::PlainText);
  notice_ = new QLabel(page);
  notice_->setObjectName(Ui(kHistoryNotice));
  notice_->setTextFormat(Qt::PlainText);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice_->setStyleSheet(QStringLiteral("color: #a04000;"));
  // A label otherwise asks for the width of its whole text; with this minimum a long path in a
  // notice is cut off instead of widening the window.
  notice_->setMinimumWidth(1);
  notice_->hide();

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(Ui("结果："), page));
  bar->addWidget(verdictBox_);
  bar->addWidget(search_, 1);
  bar->addWidget(exportButton);

  days_ = new QTableWidget(0, kDayColumnCount, page);
  days_->setObjectName(Ui(kHistoryDayTable));
  QStringList titles;
  for (const char* title : kDayTitles) titles << Ui(title);
  days_->setHorizontalHeaderLabels(titles);
  SetUpHistoryTable(days_);
  // Applies to every column, so it has to come before the two exceptions below.
  days_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  days_->horizontalHeader()->setMinimumSectionSize(24);
  // The date and the cap's time whole even in a narrow window; the figures share what is left.
  days_->horizontalHeader()->setSectionResizeMode(kDayDateColumn, QHeaderView::ResizeToContents);
  days_->horizontalHeader()->setSectionResizeMode(kDayCapColumn, QHeaderView::ResizeToContents);
  days_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // The model is given the path rather than reader_, which is why Refresh and FollowChange have to
  // tell the model and the reader separately.
  model_ = new ApplicationsModel(path_, ShopZoneOffsetSeconds(context_.Sites()), this);
  view_ = new QTableView(page);
  view_->setObjectName(Ui(kHistoryTable));
  view_->setModel(model_);
  SetUpHistoryTable(view_);
  // Overrides the single selection SetUpHistoryTable has just set, so that several rows can be
  // copied at once.
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Set before sorting is enabled, because enabling it sorts at once by the column and direction
  // the indicator shows.
  view_->horizontalHeader()->setSortIndicator(kSentColumn, Qt::DescendingOrder);
  view_->setSortingEnabled(true);  // asks the model for the order it already has
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < kApplicationsColumnCount; ++c) view_->setColumnWidth(c, kColumnWidths[static_cast<size_t>(c)]);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see the copy keys before the view handles them.
  view_->installEventFilter(this);

  rowMenu_ = new QMenu(this);
  QAction* browse = rowMenu_->addAction(Ui("打开试用页面"));
  browse->setObjectName(Ui(kHistoryBrowseItem));
  QAction* copy = rowMenu_->addAction(Ui("复制"));
  copy->setObjectName(Ui(kHistoryCopyItem));
  copy->setShortcut(QKeySequence::Copy);  // shown in the menu; the view's key filter does the work
  connect(browse, &QAction::triggered, this, [this] {
    const QModelIndex current = view_->currentIndex();
    if (current.isValid() && current.row() < model_->rowCount()) Browse(model_->Application(current.row()).activityId);
  });
  connect(copy, &QAction::triggered, this, &HistoryWindow::CopySelectedRows);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!view_->indexAt(at).isValid()) return;
    rowMenu_->popup(view_->viewport()->mapToGlobal(at));
  });

  split_ = new QSplitter(Qt::Vertical, page);
  split_->addWidget(days_);
  split_->addWidget(view_);
  // Extra height goes to the applications, the splitter's second part.
  split_->setStretchFactor(1, 1);
  split_->setChildrenCollapsible(false);

  auto* foot = new QHBoxLayout;
  foot->addWidget(status_);
  foot->addWidget(notice_, 1);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(split_, 1);
  layout->addLayout(foot);

  searchTimer_ = new QTimer(this);
  searchTimer_->setSingleShot(true);
  searchTimer_->setInterval(kHistorySearchDelayMs);
  // Each change of the text restarts the single-shot timer, so the filter is set once typing has
  // paused for kHistorySearchDelayMs rather than at every letter.
  connect(search_, &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));
  connect(search_, &QLineEdit::returnPressed, searchTimer_, [this] {
    // Enter skips the wait; a timer left running would set the same filter a second time.
    searchTimer_->stop();
    model_->SetNameFilter(search_->text().trimmed().toStdString());
  });
  connect(searchTimer_, &QTimer::timeout, this, [this] { model_->SetNameFilter(search_->text().trimmed().toStdString()); });
  connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::ChooseExportFile);
  // Connected after the box was filled: the first addItem makes that item current and would signal
  // before model_ exists. There are three cases: no data means no filter, kWonFilter passes no
  // verdict but sets the won flag, and any other number is a verdict.
  connect(verdictBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    const QVariant verdict = verdictBox_->itemData(index);
    const bool won = verdict.isValid() && verdict.toInt() == kWonFilter;
    model_->SetVerdictFilter(verdict.isValid() && !won ? std::optional(static_cast<HistoryVerdict>(verdict.toInt()))
                                                       : std::nullopt,
                             won);
    ShowStatus();
  });
  connect(model_, &ApplicationsModel::Loaded, this, [this] {
    ShowStatus();
    // While a place is being restored, each batch of rows that arrives gets another try, since the
    // kept rows may lie further down than what is loaded so far.
    if (restoring_) RestoreView();
  });
  // A new order, filter or search starts at the top; a reading after a change keeps the place.
  connect(model_, &QAbstractItemModel::modelReset, view_, [this] {
    if (!restoring_) view_->scrollToTop();
  });
  connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < model_->rowCount()) Browse(model_->Application(index.row()).activityId);
  });
  return page;
}

QWidget* HistoryWindow::MakeWinsTab() {
  auto* page = new QWidget(this);
  auto* hint = new QLabel(Ui("中选的试用须在试用页面填写收货地址并提交 0 元订单才能领取。双击一行打开它的试用页面。"), page);
  hint->setWordWrap(true);
  wins_ = new WinsTable(page, ShopZoneOffsetSeconds(context_.Sites()));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(hint);
  layout->addWidget(wins_, 1);
  connect(wins_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Browse(wins_->ActivityIdAt(row)); });
  return page;
}

// Work on the reader's thread captures `this`. Resetting the reader interrupts the running query
// and waits for the thread, so none of that work can run once the window's members are gone.
HistoryWindow::~HistoryWindow() { reader_.reset(); }

void HistoryWindow::closeEvent(QCloseEvent* event) {
  // Closed, it waits for its deletion; a window asked for meanwhile is a new one.
  setObjectName(QString());
  QWidget::closeEvent(event);
}

// Reopen is posted ahead of the two loads because the reader works in posting order; the other way
// round they would still read through the old connection. Unlike FollowChange, this notes no rows
// or scroll position.
void HistoryWindow::Refresh() {
  model_->Refresh();
  reader_->Reopen();
  LoadDays();
  LoadWins();
  ShowStatus();
}

// The running timer takes the new interval at once.
void HistoryWindow::SetChangeCheckInterval(int milliseconds) { changeTimer_->setInterval(milliseconds); }

// Called by the timer. A change found while the model is still loading stays in changePending_,
// and a later tick follows it up at the last line, even if that tick's own look finds nothing new.
void HistoryWindow::CheckForChange() {
  // A reading that never came back whole does not hold the window still.
  if (restoring_ && !model_->Loading()) restoring_ = false;
  // One look at a time; and a reading still running takes the change in when it ends.
  if (!checking_) {
    // A long export occupies the same reader thread and delays the answer; the flag keeps ticks
    // from queueing more looks meanwhile.
    checking_ = true;
    reader_->CheckForChange([this](bool changed) {
      // The answer arrives on the reader's thread, so the flags are changed only after the hop
      // back to this one.
      PostBack(this, [this, changed] {
        checking_ = false;
        changePending_ = changePending_ || changed;
        if (changePending_ && !model_->Loading() && !restoring_) FollowChange();
      });
    });
  }
  if (changePending_ && !model_->Loading() && !restoring_) FollowChange();
}

// Notes the place, then reads everything again. Rows are remembered by rowId, since new
// applications shift the row numbers; 0 stands for no current row.
void HistoryWindow::FollowChange() {
  changePending_ = false;
  keptRows_.clear();
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
    if (index.row() < model_->rowCount()) keptRows_.push_back(model_->Application(index.row()).rowId);
  }
  const QModelIndex current = view_->currentIndex();
  keptCurrent_ = current.isValid() && current.row() < model_->rowCount() ? model_->Application(current.row()).rowId : 0;
  keptScroll_ = view_->verticalScrollBar()->value();
  // Set before the model refreshes, because the handler of its reset scrolls to the top unless
  // this flag is up.
  restoring_ = true;
  model_->Refresh();
  LoadDays();
  LoadWins();
}

// Finds the kept rows again by id among the rows loaded so far. Ids that are not there are simply
// left out of the selection.
void HistoryWindow::RestoreView() {
  QItemSelection selection;
  QModelIndex current;
  for (int r = 0; r < model_->rowCount(); ++r) {
    const int64_t id = model_->Application(r).rowId;
    if (std::find(keptRows_.begin(), keptRows_.end(), id) != keptRows_.end()) {
      selection.select(model_->index(r, 0), model_->index(r, kApplicationsColumnCount - 1));
    }
    if (id == keptCurrent_ && keptCurrent_ != 0) current = model_->index(r, view_->currentIndex().isValid() ? view_->currentIndex().column() : 0);
  }
  QItemSelectionModel* selected = view_->selectionModel();
  // NoUpdate moves the current cell without touching the selection, which the next line replaces
  // as a whole.
  if (current.isValid()) selected->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  selected->select(selection, QItemSelectionModel::ClearAndSelect);
  // Comes last, because making a row current can scroll the view to it.
  view_->verticalScrollBar()->setValue(keptScroll_);
  // The page came whole (or the reading ended): the place is back.
  if (!model_->Loading()) restoring_ = false;
}

void HistoryWindow::ShowWins() { tabs_->setCurrentIndex(kWinsTab); }

void HistoryWindow::LoadWins() {
  // Only the newest request may fill the table: if request 4 is posted while 3 is still running,
  // the answer to 3 no longer matches the counter and is dropped. LoadDays does the same with its
  // own counter.
  const int generation = ++winsGeneration_;
  reader_->Post([this, generation](history::HistoryStore* store, const std::string&) {
    std::vector<WonTrial> wins;
    // Without a readable file the list stays empty; the table is then cleared and the tab's title
    // shows no number.
    if (store) wins = store->Wins(std::nullopt);
    PostBack(this, [this, generation, wins = std::move(wins)] {
      if (generation != winsGeneration_) return;
      wins_->ShowWins(wins);
      tabs_->setTabText(kWinsTab, wins.empty() ? Ui("中选") : Ui("中选 ") + QString::number(wins.size()));
      emit WinsShown();
    });
  });
}

void HistoryWindow::LoadDays() {
  const int zone = ShopZoneOffsetSeconds(context_.Sites());
  const DayBounds today = ShopToday(context_);
  // Today is one of the days, hence the - 1: with kHistoryDays at 3 the range would start two days
  // before today's first millisecond. Days of equal length fit here because the shop's zone is a
  // fixed offset.
  const int64_t from = today.fromMs - (kHistoryDays - 1) * kDayMs;
  const int generation = ++dayGeneration_;
  reader_->Post([this, from, to = today.toMs, zone, generation](history::HistoryStore* store, const std::string&) {
    std::vector<PeriodSummary> days;
    if (store) days = store->DailySummaries(from, to, zone);
    PostBack(this, [this, generation, days = std::move(days)] {
      if (generation == dayGeneration_) ShowDays(days);
    });
  });
}

void HistoryWindow::ShowDays(const std::vector<PeriodSummary>& days) {
  const int zone = ShopZoneOffsetSeconds(context_.Sites());
  const int count = static_cast<int>(days.size());
  days_->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    // Of 30 days, row 0 takes days[29] and row 29 takes days[0].
    const PeriodSummary& d = days[static_cast<size_t>(count - 1 - r)];  // newest first
    const std::string date = ShopDayText(static_cast<std::time_t>(d.fromMs / 1000), zone);
    const QString cap = d.capMetAtMs ? HistoryTimeText(*d.capMetAtMs, zone, QStringLiteral("HH:mm"))
                                     : QString();
    // The table owns the items and deletes the ones they replace, so filling it again leaks
    // nothing.
    days_->setItem(r, kDayDateColumn, CellItem(QString::fromStdString(date), false));
    days_->setItem(r, kDaySentColumn, CellItem(QString::number(d.sent), true));
    int column = kDaySentColumn;
    // The increment comes first, so the first part lands just right of the sent column.
    // SummaryParts() has to supply the columns up to the wins, in the order of kDayTitles.
    for (const SummaryPart& part : SummaryParts()) days_->setItem(r, ++column, CellItem(QString::number(d.*part.count), true));
    days_->setItem(r, kDayWinsColumn, CellItem(QString::number(d.wins), true));
    days_->setItem(r, kDayCapColumn, CellItem(cap, false));
    days_->setItem(r, kDayPassesColumn, CellItem(QString::number(d.passes), true));
  }
  FitDayTable();
  emit DaysShown();
}

// Gives the day table the height of its rows, but no more than its share. With room for 500 pixels
// the share is 200: rows and header needing 300 get 200, those needing 100 get 100, and the rest
// goes to the applications. Two header heights are the least the share can shrink to.
void HistoryWindow::FitDayTable() {
  int rows = 0;
  for (int r = 0; r < days_->rowCount(); ++r) rows += days_->rowHeight(r);
  const int wanted = days_->horizontalHeader()->height() + rows + 2 * days_->frameWidth();
  // Before the first layout the splitter may have no height; then just the maximum is set, and a
  // later resize divides the room.
  const int room = split_->height() > 0 ? split_->height() - split_->handleWidth() : 0;
  const int share = static_cast<int>(room * kDayTableShare);
  const int height = room > 0 ? std::min(wanted, std::max(share, days_->horizontalHeader()->height() * 2)) : wanted;
  // Keeps the handle from being dragged below the last row into empty space.
  days_->setMaximumHeight(wanted);
  if (room > 0) split_->setSizes({height, room - height});
}

void HistoryWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The split is computed anew, so a position the user dragged the handle to lasts until the next
  // resize or reading of the days.
  FitDayTable();
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopySelectedRows();
    // Stops the event here; the view's own handling would copy just the current cell over the
    // rows.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QString HistoryWindow::SelectedRowsText() const {
  QModelIndexList rows = view_->selectionModel()->selectedRows();
  // selectedRows() need not follow the table's order, for instance after rows were picked with
  // Ctrl, so the text is put in the order seen on screen.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& index : rows) {
    QStringList cells;
    for (int c = 0; c < kApplicationsColumnCount; ++c) cells << CellText(*model_, index.row(), c);
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

void HistoryWindow::CopySelectedRows() {
  const QString text = SelectedRowsText();
  // With no row selected the clipboard keeps what it had.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void HistoryWindow::ChooseExportFile() {
  const QString path = QFileDialog::getSaveFileName(this, Ui("导出申请记录"), QDir::home().filePath(QStringLiteral("bexol-history.csv")),
                                                    Ui("CSV 文件 (*.csv)"));
  if (!path.isEmpty()) ExportTo(path);
}

// Query, titles and zone are collected here on the GUI thread, because the work must not touch the
// model or widgets. It carries its own copy of the query, so a filter changed during the export
// has no effect on the file.
void HistoryWindow::ExportTo(const QString& path) {
  SayNotice(Ui("导出中…"));
  history::ApplicationQuery query = model_->Query();
  std::vector<std::string> titles;
  for (int c = 0; c < kApplicationsColumnCount; ++c) titles.push_back(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  const int zone = ShopZoneOffsetSeconds(context_.Sites());
  reader_->Post([this, query, titles, zone, file = path.toStdString()](history::HistoryStore* store, const std::string& error) mutable {
    int64_t count = 0;
    QString problem;
    // Binary mode leaves the "\r\n" of CsvLine as written; an existing file is emptied first.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
      problem = Ui("无法写入 ") + QString::fromStdString(file);
    } else {
      out << CsvLine(titles);
      query.offset = 0;
      query.limit = kApplicationsPage;
      // Page by page, so a million rows never sit in memory at once.
      while (store) {
        const std::vector<history::StoredApplication> rows = store->Applications(query);
        for (const history::StoredApplication& a : rows) out << CsvLine(ExportCells(a, zone));
        count += static_cast<int64_t>(rows.size());
        // A page that is not full is the last one. When the rows fill the pages exactly, one more
        // reading returns none and ends the loop.
        if (static_cast<int64_t>(rows.size()) < query.limit) break;
        query.offset += query.limit;
      }
      // Buffered data may fail to reach the disk only now, so the stream is tested after the
      // flush.
      out.flush();
      if (!out) problem = Ui("写入失败：") + QString::fromStdString(file);
    }
    if (!store && problem.isEmpty() && !error.empty()) count = 0;  // no history yet: the title line alone
    PostBack(this, [this, count, problem, file] {
      SayNotice(problem.isEmpty() ? Ui("已导出 ") + QString::number(count) + Ui(" 条到 ") + QString::fromStdString(file) : problem);
      emit Exported();
    });
  });
}

void HistoryWindow::SayNotice(const QString& text) {
  notice_->setText(text);
  // The label may be too narrow for the text; the tooltip shows it whole.
  notice_->setToolTip(text);
  notice_->setVisible(!text.isEmpty());
}

void HistoryWindow::ShowStatus() {
  QString text;
  // A problem comes before loading, and loading before the count. A file that does not exist yet
  // is told apart from one that cannot be read. Until the total is known, the number of rows
  // loaded so far is shown.
  if (!model_->Problem().isEmpty()) {
    text = QFileInfo::exists(QString::fromStdString(path_)) ? Ui("无法读取记录：") + model_->Problem() : Ui("还没有申请记录");
  } else if (model_->Loading()) {
    text = Ui("读取中…");
  } else {
    // The table spans every row once counted: the count is what there is to say.
    text = model_->Total() ? Ui("共 ") + QString::number(*model_->Total()) + Ui(" 条")
                           : Ui("已显示 ") + QString::number(model_->rowCount()) + Ui(" 条");
  }
  status_->setText(text);
}

void HistoryWindow::Browse(const std::string& activityId) {
  // An empty id is ignored without a notice.
  if (activityId.empty()) return;
  if (context_.Sites().trial.empty()) {
    SayNotice(Ui("未配置试用站点，无法打开试用页面"));
    return;
  }
  const std::string address = BrowseAddress(activityId, context_.Sites().trial);
  // openUrl hands an address to whatever program the system has for its scheme, a file: address
  // included, so anything but http and https stops here.
  if (!IsWebAddress(address)) {
    SayNotice(Ui("只打开 http 和 https 地址，未打开：") + FromGbk(address));
    return;
  }
  if (QDesktopServices::openUrl(QUrl(FromGbk(address), QUrl::TolerantMode))) {
    // Success clears a notice left by an earlier attempt.
    SayNotice({});
  } else {
    SayNotice(Ui("没有找到可用的浏览器，请手动打开：") + FromGbk(address));
  }
}

HistoryWindow* OpenHistoryWindow(MainWindow& main) {
  // closeEvent clears the object name, so a window waiting for its deletion is not found and the
  // result is null. Only direct children are searched.
  return main.findChild<HistoryWindow*>(Ui(kHistoryWindowName), Qt::FindDirectChildrenOnly);
}

HistoryWindow* ShowHistoryWindow(Context& context, MainWindow& main) {
  HistoryWindow* window = OpenHistoryWindow(main);
  if (!window) window = new HistoryWindow(context, main);
  // Also brings back a minimised window, which raise() alone would not do.
  window->showNormal();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace bexol
