#include "app/history_window.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

#include "app/applications_model.h"
#include "app/gui_text.h"
#include "app/history_cells.h"
#include "app/history_reader.h"
#include "app/main_window.h"
#include "app/table_commands.h"
#include "app/wins_table.h"
#include "context/context.h"
#include "trial/day_budget.h"
#include "trial/loop_schedule.h"

namespace bexol {
namespace {

constexpr int64_t kDayMs = 86400000;
constexpr std::array<const char*, kDayColumnCount> kDayTitles = {"日期", "发送", "成功", "拒绝", "受限", "到上限", "轮数"};
constexpr std::array<int, kApplicationsColumnCount> kColumnWidths = {140, 90, 330, 70, 50, 120, 56, 200};
// The filter's items: all, then each verdict.
constexpr std::array<HistoryVerdict, 6> kFilterVerdicts = {HistoryVerdict::Success, HistoryVerdict::Refused,
                                                           HistoryVerdict::Throttled, HistoryVerdict::DailyCap,
                                                           HistoryVerdict::NotLoggedIn, HistoryVerdict::NoAnswer};

}  // namespace

HistoryWindow::HistoryWindow(Context& context, MainWindow& main)
    : QWidget(&main, Qt::Window),
      context_(context),
      main_(main),
      path_(history::HistoryPath(context.SettingsDirectory())),
      reader_(std::make_unique<HistoryReader>(path_)) {
  setObjectName(Ui(kHistoryWindowName));
  setWindowTitle(Ui(kHistoryWindowName));
  setAttribute(Qt::WA_DeleteOnClose);

  auto* refresh = new QPushButton(Ui("刷新"), this);
  refresh->setObjectName(Ui(kHistoryRefreshButton));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(Ui(kHistoryPages));
  tabs_->setDocumentMode(true);
  tabs_->addTab(MakeApplicationsTab(), Ui("申请"));
  tabs_->addTab(MakeWinsTab(), Ui("中选"));
  tabs_->setCornerWidget(refresh);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);

  connect(refresh, &QPushButton::clicked, this, &HistoryWindow::Refresh);
  resize(1100, 680);
  ShowStatus();
  LoadDays();
  LoadWins();
}

QWidget* HistoryWindow::MakeApplicationsTab() {
  auto* page = new QWidget(this);
  verdictBox_ = new QComboBox(page);
  verdictBox_->setObjectName(Ui(kHistoryVerdictBox));
  verdictBox_->addItem(Ui("全部"));
  for (HistoryVerdict verdict : kFilterVerdicts) verdictBox_->addItem(VerdictText(verdict), static_cast<int>(verdict));
  status_ = new QLabel(page);
  status_->setObjectName(Ui(kHistoryStatus));
  status_->setTextFormat(Qt::PlainText);

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(Ui("结果："), page));
  bar->addWidget(verdictBox_);
  bar->addSpacing(12);
  bar->addWidget(status_, 1);

  days_ = new QTableWidget(0, kDayColumnCount, page);
  days_->setObjectName(Ui(kHistoryDayTable));
  QStringList titles;
  for (const char* title : kDayTitles) titles << Ui(title);
  days_->setHorizontalHeaderLabels(titles);
  SetUpHistoryTable(days_);
  days_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  model_ = new ApplicationsModel(path_, this);
  view_ = new QTableView(page);
  view_->setObjectName(Ui(kHistoryTable));
  view_->setModel(model_);
  SetUpHistoryTable(view_);
  view_->horizontalHeader()->setSortIndicator(kSentColumn, Qt::DescendingOrder);
  view_->setSortingEnabled(true);  // asks the model for the order it already has
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < kApplicationsColumnCount; ++c) view_->setColumnWidth(c, kColumnWidths[static_cast<size_t>(c)]);

  auto* split = new QSplitter(Qt::Vertical, page);
  split->addWidget(days_);
  split->addWidget(view_);
  split->setStretchFactor(1, 1);
  split->setSizes({190, 470});
  split->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(bar);
  layout->addWidget(split, 1);

  connect(verdictBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    const QVariant verdict = verdictBox_->itemData(index);
    model_->SetVerdictFilter(verdict.isValid() ? std::optional(static_cast<HistoryVerdict>(verdict.toInt())) : std::nullopt);
    ShowStatus();
  });
  connect(model_, &ApplicationsModel::Loaded, this, &HistoryWindow::ShowStatus);
  connect(model_, &QAbstractItemModel::modelReset, view_, [this] { view_->scrollToTop(); });
  connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < model_->rowCount()) Browse(model_->Application(index.row()).activityId);
  });
  return page;
}

QWidget* HistoryWindow::MakeWinsTab() {
  auto* page = new QWidget(this);
  auto* hint = new QLabel(Ui("中选的试用须在试用页面填写收货地址并提交 0 元订单才能领取。双击一行打开它的试用页面。"), page);
  hint->setWordWrap(true);
  wins_ = new WinsTable(page);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(hint);
  layout->addWidget(wins_, 1);
  connect(wins_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Browse(wins_->ActivityIdAt(row)); });
  return page;
}

HistoryWindow::~HistoryWindow() { reader_.reset(); }

void HistoryWindow::closeEvent(QCloseEvent* event) {
  // Closed, it waits for its deletion; a window asked for meanwhile is a new one.
  setObjectName(QString());
  QWidget::closeEvent(event);
}

void HistoryWindow::Refresh() {
  model_->Refresh();
  reader_->Reopen();
  LoadDays();
  LoadWins();
  ShowStatus();
}

void HistoryWindow::ShowWins() { tabs_->setCurrentIndex(kWinsTab); }

void HistoryWindow::LoadWins() {
  const int generation = ++winsGeneration_;
  reader_->Post([this, generation](history::HistoryStore* store, const std::string&) {
    std::vector<WonTrial> wins;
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
  const int64_t from = today.fromMs - (kHistoryDays - 1) * kDayMs;
  const int generation = ++dayGeneration_;
  reader_->Post([this, from, to = today.toMs, zone, generation](history::HistoryStore* store, const std::string&) {
    std::vector<history::DayFigures> days;
    if (store) days = store->DailyFigures(from, to, zone);
    PostBack(this, [this, generation, days = std::move(days)] {
      if (generation == dayGeneration_) ShowDays(days);
    });
  });
}

void HistoryWindow::ShowDays(const std::vector<history::DayFigures>& days) {
  const int zone = ShopZoneOffsetSeconds(context_.Sites());
  days_->setRowCount(static_cast<int>(days.size()));
  for (int r = 0; r < static_cast<int>(days.size()); ++r) {
    const history::DayFigures& d = days[static_cast<size_t>(r)];
    const std::string date = ShopDayText(static_cast<std::time_t>(d.dayStartMs / 1000), zone);
    const QString cap = d.capMetAtMs ? HistoryTimeText(*d.capMetAtMs, QStringLiteral("HH:mm"))
                                     : QString();
    days_->setItem(r, kDayDateColumn, CellItem(QString::fromStdString(date), false));
    const int numbers[] = {d.sent, d.successes, d.refused, d.throttled};
    for (int i = 0; i < 4; ++i) days_->setItem(r, kDaySentColumn + i, CellItem(QString::number(numbers[i]), true));
    days_->setItem(r, kDayCapColumn, CellItem(cap, false));
    days_->setItem(r, kDayPassesColumn, CellItem(QString::number(d.passes), true));
  }
  emit DaysShown();
}

void HistoryWindow::ShowStatus() {
  QString text;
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
  if (!activityId.empty()) BrowseRid(context_, main_, activityId);
}

HistoryWindow* OpenHistoryWindow(MainWindow& main) {
  return main.findChild<HistoryWindow*>(Ui(kHistoryWindowName), Qt::FindDirectChildrenOnly);
}

HistoryWindow* ShowHistoryWindow(Context& context, MainWindow& main) {
  HistoryWindow* window = OpenHistoryWindow(main);
  if (!window) window = new HistoryWindow(context, main);
  window->showNormal();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace bexol
