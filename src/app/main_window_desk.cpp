// The Desk side of the main window: every operation runs whole on the GUI thread.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/gui_text.h"
#include "app/log_box.h"
#include "app/main_window.h"
#include "desk/control_names.h"
#include "web/wait_time.h"

namespace bexol {
namespace {

constexpr int kRowKeyRole = Qt::UserRole + 1;
// How often a wait looks at the stop request.
constexpr int kStopPollMilliseconds = 25;

RowKey RowKeyOfItem(const QTreeWidgetItem* item) {
  return item ? item->data(0, kRowKeyRole).toULongLong() : 0;
}

}  // namespace

template <typename Work>
auto MainWindow::OnGuiThread(Work&& work) -> decltype(work()) {
  using Result = decltype(work());
  if (QThread::currentThread() == thread()) return work();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(this, [&work] { work(); }, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(this, [&work, &result] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

QWidget* MainWindow::Control(std::string_view name) const {
  QWidget* control = findChild<QWidget*>(Ui(name));
  // A name no control carries is a mistake in the caller; the widget tests fail on this line.
  if (control == nullptr) qCritical("%s%s", kUnknownControlMessage, std::string(name).c_str());
  return control;
}

void MainWindow::FlushRows() const {
  if (pendingRows_.isEmpty()) return;
  const QList<QTreeWidgetItem*> items = std::exchange(pendingRows_, {});
  table_->AppendItems(items);
}

void MainWindow::ClearTable() {
  OnGuiThread([this] {
    qDeleteAll(std::exchange(pendingRows_, {}));
    table_->clear();
    firstLiveRowKey_ = lastRowKey_ + 1;
  });
}

int MainWindow::AppendRow(const TableRow& row) { return AppendRows({row}); }

int MainWindow::AppendRows(const std::vector<TableRow>& rows) {
  // The rows wait for the flush timer; every other table operation flushes them first,
  // so no caller can tell they were not there at once.
  // The items are built on the calling thread: decoding the text is most of the work, and
  // an item that belongs to no view yet is the caller's alone.
  std::vector<std::unique_ptr<QTreeWidgetItem>> built;
  built.reserve(rows.size());
  for (const TableRow& row : rows) {
    auto item = std::make_unique<QTreeWidgetItem>();
    for (int c = 0; c < kColumnCount; ++c) item->setText(c, FromGbk(row[static_cast<size_t>(c)]));
    built.push_back(std::move(item));
  }
  return OnGuiThread([this, &built] {
    const int first = table_->topLevelItemCount() + static_cast<int>(pendingRows_.size());
    for (std::unique_ptr<QTreeWidgetItem>& item : built) {
      item->setData(0, kRowKeyRole, QVariant::fromValue<qulonglong>(++lastRowKey_));
      pendingRows_.append(item.release());
    }
    if (!pendingRows_.isEmpty() && !rowFlushTimer_->isActive()) rowFlushTimer_->start();
    return first;
  });
}

std::string MainWindow::CellText(int row, int column) {
  return OnGuiThread([this, row, column] {
    FlushRows();
    QTreeWidgetItem* item = table_->topLevelItem(row);
    if (!item || column < 0 || column >= kColumnCount) return std::string();
    return ToGbk(item->text(column));
  });
}

void MainWindow::SetCellText(int row, int column, std::string_view text) {
  OnGuiThread([this, row, column, text] {
    FlushRows();
    QTreeWidgetItem* item = table_->topLevelItem(row);
    if (item && column >= 0 && column < kColumnCount) item->setText(column, FromGbk(text));
  });
}

int MainWindow::RowCount() {
  return OnGuiThread([this] {
    FlushRows();
    return table_->topLevelItemCount();
  });
}

void MainWindow::DeleteRow(int row) {
  OnGuiThread([this, row] {
    FlushRows();
    delete table_->takeTopLevelItem(row);
  });
}

void MainWindow::MakeRowVisible(int row) {
  OnGuiThread([this, row] {
    FlushRows();
    if (QTreeWidgetItem* item = table_->topLevelItem(row)) table_->scrollToItem(item);
  });
}

int MainWindow::SelectedRow() {
  return OnGuiThread([this] {
    FlushRows();
    const QList<QTreeWidgetItem*> selected = table_->selectedItems();
    return selected.isEmpty() ? -1 : table_->indexOfTopLevelItem(selected.first());
  });
}

void MainWindow::FitColumn(int column) {
  OnGuiThread([this, column] {
    FlushRows();
    if (column >= 0 && column < kColumnCount) table_->FitColumn(column);
  });
}

RowKey MainWindow::KeyOfRow(int row) {
  return OnGuiThread([this, row] {
    FlushRows();
    return RowKeyOfItem(table_->topLevelItem(row));
  });
}

std::vector<RowKey> MainWindow::RowKeys() {
  return OnGuiThread([this] {
    FlushRows();
    std::vector<RowKey> keys(static_cast<size_t>(table_->topLevelItemCount()));
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = RowKeyOfItem(table_->topLevelItem(static_cast<int>(i)));
    return keys;
  });
}

QTreeWidgetItem* MainWindow::ItemOf(RowKey key, int hint) const {
  if (key < firstLiveRowKey_) return nullptr;
  QTreeWidgetItem* item = table_->topLevelItem(hint);
  if (item && RowKeyOfItem(item) == key) return item;
  // The row moved (a delete above it, a sort): search, nearest the hint first.
  const int count = table_->topLevelItemCount();
  const int start = std::clamp(hint, 0, std::max(count - 1, 0));
  for (int d = 1; d <= count; ++d) {
    for (const int i : {start - d, start + d - 1}) {
      item = table_->topLevelItem(i);
      if (item && RowKeyOfItem(item) == key) return item;
    }
  }
  return nullptr;
}

int MainWindow::IndexOfRow(RowKey key, int hint) {
  return OnGuiThread([this, key, hint] {
    FlushRows();
    QTreeWidgetItem* item = ItemOf(key, hint);
    return item ? table_->indexOfTopLevelItem(item) : -1;
  });
}

std::string MainWindow::CellTextOf(RowKey key, int hint, int column) {
  return OnGuiThread([this, key, hint, column] {
    FlushRows();
    QTreeWidgetItem* item = ItemOf(key, hint);
    if (!item || column < 0 || column >= kColumnCount) return std::string();
    return ToGbk(item->text(column));
  });
}

bool MainWindow::SetCellTextOf(RowKey key, int hint, int column, std::string_view text) {
  return OnGuiThread([this, key, hint, column, text] {
    FlushRows();
    QTreeWidgetItem* item = ItemOf(key, hint);
    if (!item || column < 0 || column >= kColumnCount) return false;
    item->setText(column, FromGbk(text));
    return true;
  });
}

bool MainWindow::DeleteRowOf(RowKey key, int hint) {
  return OnGuiThread([this, key, hint] {
    FlushRows();
    QTreeWidgetItem* item = ItemOf(key, hint);
    delete item;  // a deleted item leaves its tree
    return item != nullptr;
  });
}

bool MainWindow::MakeRowVisibleOf(RowKey key, int hint) {
  return OnGuiThread([this, key, hint] {
    FlushRows();
    QTreeWidgetItem* item = ItemOf(key, hint);
    if (item) table_->scrollToItem(item);
    return item != nullptr;
  });
}

void MainWindow::AppendLog(std::string_view text) {
  OnGuiThread([this, text] { log_->AppendLog(text); });
}

std::string MainWindow::ControlText(std::string_view name) {
  return OnGuiThread([this, name] {
    QWidget* w = Control(name);
    if (w == log_) return log_->LogText();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return ToGbk(edit->text());
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return ToGbk(ToSystemLineBreaks(box->toPlainText()));
    if (auto* label = qobject_cast<QLabel*>(w)) return ToGbk(ToSystemLineBreaks(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return ToGbk(ToSystemLineBreaks(button->text()));
    return std::string();
  });
}

void MainWindow::SetControlText(std::string_view name, std::string_view text) {
  OnGuiThread([this, name, text] {
    QWidget* w = Control(name);
    if (w == log_) {
      log_->SetLogText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      edit->setText(FromGbk(text));
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
      box->setPlainText(ToWidgetLineBreaks(FromGbk(text)));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(ToWidgetLineBreaks(FromGbk(text)));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      button->setText(ToWidgetLineBreaks(FromGbk(text)));
    }
  });
}

bool MainWindow::IsChecked(std::string_view name) {
  return OnGuiThread([this, name] {
    auto* box = qobject_cast<QAbstractButton*>(Control(name));
    return box && box->isChecked();
  });
}

void MainWindow::SetChecked(std::string_view name, bool checked) {
  OnGuiThread([this, name, checked] {
    if (auto* box = qobject_cast<QAbstractButton*>(Control(name))) box->setChecked(checked);
  });
}

bool MainWindow::IsItemChecked(std::string_view name, int item) {
  return OnGuiThread([this, name, item] {
    auto* list = qobject_cast<QListWidget*>(Control(name));
    QListWidgetItem* entry = list ? list->item(item) : nullptr;
    return entry && entry->checkState() == Qt::Checked;
  });
}

void MainWindow::SetItemChecked(std::string_view name, int item, bool checked) {
  OnGuiThread([this, name, item, checked] {
    auto* list = qobject_cast<QListWidget*>(Control(name));
    if (QListWidgetItem* entry = list ? list->item(item) : nullptr) {
      entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
  });
}

bool MainWindow::IsEnabled(std::string_view name) {
  return OnGuiThread([this, name] {
    QWidget* w = Control(name);
    return w && w->isEnabled();
  });
}

void MainWindow::SetEnabled(std::string_view name, bool enabled) {
  OnGuiThread([this, name, enabled] {
    if (QWidget* w = Control(name)) w->setEnabled(enabled);
  });
}

// The bar moves with the table's flushes: one repaint per page would be a hundred a second.
void MainWindow::SetProgress(int position) {
  OnGuiThread([this, position] {
    pendingProgress_ = position;
    if (!rowFlushTimer_->isActive()) rowFlushTimer_->start();
  });
}

// QProgressBar ignores a value outside its range and keeps showing the one before, so the
// position is clamped here, against the range the bar has when the value lands.
void MainWindow::FlushProgress() {
  if (!pendingProgress_) return;
  const int position = *std::exchange(pendingProgress_, std::nullopt);
  progress_->setValue(std::clamp(position, progress_->minimum(), progress_->maximum()));
}

void MainWindow::SetProgressRange(int minimum, int maximum) {
  OnGuiThread([this, minimum, maximum] {
    FlushProgress();
    // Qt empties a bar whose value falls outside the new range; it keeps the nearest end instead.
    const int position = progress_->value();
    progress_->setRange(minimum, maximum);
    progress_->setValue(std::clamp(position, progress_->minimum(), progress_->maximum()));
  });
}

void MainWindow::SetCaptchaPicture(std::string_view imageBytes) {
  OnGuiThread([this, imageBytes] {
    auto* picture = findChild<QLabel*>(Ui(controls::kCaptchaPicture));
    if (!picture) return;
    QPixmap pixmap;
    if (!imageBytes.empty() &&
        pixmap.loadFromData(reinterpret_cast<const uchar*>(imageBytes.data()), static_cast<uint>(imageBytes.size()))) {
      picture->setPixmap(pixmap);
    } else {
      picture->clear();
    }
  });
}

void MainWindow::SetTimerPeriod(int milliseconds) {
  OnGuiThread([this, milliseconds] {
    if (milliseconds <= 0) {
      timer_->stop();
    } else {
      timer_->start(milliseconds);
    }
  });
}

void MainWindow::ProcessEvents() {
  if (QThread::currentThread() == thread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A nested event loop ended by a timer: events, and calls from other threads, keep
// being handled while the GUI thread waits. Other threads have nothing to pump and sleep.
bool MainWindow::WaitPumping(std::optional<int64_t> amount, int unit) {
  const int64_t milliseconds = WaitMilliseconds(amount, unit);
  const auto stopped = [this] { return stop_ != nullptr && stop_->load(); };
  if (QThread::currentThread() != thread()) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0));
    while (!stopped() && std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kStopPollMilliseconds)));
    }
    return true;
  }
  if (milliseconds <= 0 || stopped()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
  }
  const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  // A timer takes at most INT_MAX ms at a time; long waits re-arm it until the deadline.
  // The loop is only ever ended from a timeout inside exec(): a quit() before exec() is
  // forgotten, and a deadline already past on a loaded machine would then wait for ever.
  const auto arm = [&] { timer.start(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX))); };
  connect(&timer, &QTimer::timeout, &loop, [&] {
    if (deadline.hasExpired()) {
      loop.quit();
    } else {
      arm();
    }
  });
  // The stop request ends the wait early; a handler inside the wait may raise it.
  QTimer stopPoll;
  if (stop_ != nullptr) {
    connect(&stopPoll, &QTimer::timeout, &loop, [&] {
      if (stopped()) loop.quit();
    });
    stopPoll.start(kStopPollMilliseconds);
  }
  arm();
  loop.exec(QEventLoop::AllEvents);
  return true;
}

// Qt cannot tell waiting user input from other events, so this dispatches what is pending.
void MainWindow::PumpIfInput() { ProcessEvents(); }

}  // namespace bexol
