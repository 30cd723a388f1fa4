/*
 * Keeps the table, the named controls, the progress bar, the captcha picture and the timer period
 * as plain values guarded by one mutex. Methods either lock it themselves or hand over to one that
 * does, because it cannot be taken twice by the same thread. Rows and their keys sit in two
 * vectors that grow and shrink together, so an index into one is valid in the other. Calls by key
 * first turn the key into an index and do their work under the same lock, so no other thread can
 * shift the rows in between. Control calls check the name first and lock afterwards.
 */
#include "desk/in_memory_desk.h"

#include <algorithm>

#include "desk/control_names.h"

namespace bexol {

std::vector<TableRow> InMemoryDesk::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}
std::vector<int> InMemoryDesk::FittedColumns() const {
  std::lock_guard lock(mutex_);
  return fitted_;
}
int InMemoryDesk::Progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}
int InMemoryDesk::ProgressMaximum() const {
  std::lock_guard lock(mutex_);
  return progressMaximum_;
}
std::string InMemoryDesk::CaptchaPicture() const {
  std::lock_guard lock(mutex_);
  return captcha_;
}
int InMemoryDesk::TimerPeriod() const {
  std::lock_guard lock(mutex_);
  return timerPeriod_;
}

void InMemoryDesk::ClearTable() {
  std::lock_guard lock(mutex_);
  // lastKey_ is not reset, so a key kept from before the clearing can never match a row added
  // later.
  rows_.clear();
  keys_.clear();
}

int InMemoryDesk::AppendRow(const TableRow& row) { return AppendRows({row}); }

// Returns the index of the first new row: with 3 rows present, adding 2 returns 3. An empty list
// adds nothing and returns the current row count.
int InMemoryDesk::AppendRows(const std::vector<TableRow>& rows) {
  std::lock_guard lock(mutex_);
  const int first = static_cast<int>(rows_.size());
  for (const TableRow& row : rows) {
    rows_.push_back(row);
    // Counting up before use makes the first key 1, which leaves 0 free to mean "no such row" in
    // KeyOfRow.
    keys_.push_back(++lastKey_);
  }
  return first;
}

std::string InMemoryDesk::CellText(int row, int column) {
  std::lock_guard lock(mutex_);
  return Inside(row, column) ? rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] : "";
}

void InMemoryDesk::SetCellText(int row, int column, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (Inside(row, column)) rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
}

int InMemoryDesk::RowCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

void InMemoryDesk::DeleteRow(int row) {
  std::lock_guard lock(mutex_);
  // Column 0 always exists, so this tests the row alone.
  if (!Inside(row, 0)) return;
  rows_.erase(rows_.begin() + row);
  keys_.erase(keys_.begin() + row);
}

void InMemoryDesk::FitColumn(int column) {
  std::lock_guard lock(mutex_);
  fitted_.push_back(column);
}

RowKey InMemoryDesk::KeyOfRow(int row) {
  std::lock_guard lock(mutex_);
  return Inside(row, 0) ? keys_[static_cast<size_t>(row)] : 0;
}

std::vector<RowKey> InMemoryDesk::RowKeys() {
  std::lock_guard lock(mutex_);
  return keys_;
}

// The hint is ignored; the keys are searched from the start, and -1 means the row is gone.
int InMemoryDesk::IndexOfRow(RowKey key, int) {
  std::lock_guard lock(mutex_);
  return IndexLocked(key);
}

std::string InMemoryDesk::CellTextOf(RowKey key, int, int column) {
  std::lock_guard lock(mutex_);
  const int row = IndexLocked(key);
  // A missing key gives row -1, which Inside refuses, so a deleted row reads as empty text.
  return Inside(row, column) ? rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] : "";
}

bool InMemoryDesk::SetCellTextOf(RowKey key, int, int column, std::string_view text) {
  std::lock_guard lock(mutex_);
  const int row = IndexLocked(key);
  if (!Inside(row, column)) return false;
  rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
  return true;
}

bool InMemoryDesk::DeleteRowOf(RowKey key, int) {
  std::lock_guard lock(mutex_);
  const int row = IndexLocked(key);
  if (row < 0) return false;
  rows_.erase(rows_.begin() + row);
  keys_.erase(keys_.begin() + row);
  return true;
}

// Takes no lock here, as IndexOfRow does; nothing scrolls, so the result only tells whether the
// row still exists.
bool InMemoryDesk::MakeRowVisibleOf(RowKey key, int hint) { return IndexOfRow(key, hint) >= 0; }

std::string InMemoryDesk::ControlKey(std::string_view name) {
  // Must run before the caller locks: the handler is virtual, and one that calls back into the
  // desk would otherwise block on its own mutex. If it returns, the unknown name is used as a key
  // like any other.
  if (!controls::IsKnownControl(name)) OnUnknownControl(name);
  return std::string(name);
}

std::string InMemoryDesk::ControlText(std::string_view name) {
  const std::string key = ControlKey(name);
  std::lock_guard lock(mutex_);
  const auto found = texts_.find(key);
  return found == texts_.end() ? "" : found->second;
}

void InMemoryDesk::SetControlText(std::string_view name, std::string_view text) {
  const std::string key = ControlKey(name);
  std::lock_guard lock(mutex_);
  texts_[key] = text;
}

// The map arrives by reference, and is looked into only once the lock is held.
bool InMemoryDesk::ReadFlag(const std::map<std::string, bool>& flags, const std::string& key, bool absent) {
  std::lock_guard lock(mutex_);
  const auto found = flags.find(key);
  return found == flags.end() ? absent : found->second;
}

void InMemoryDesk::WriteFlag(std::map<std::string, bool>& flags, const std::string& key, bool value) {
  std::lock_guard lock(mutex_);
  flags[key] = value;
}

bool InMemoryDesk::IsChecked(std::string_view name) { return ReadFlag(checked_, ControlKey(name), false); }

void InMemoryDesk::SetChecked(std::string_view name, bool checked) { WriteFlag(checked_, ControlKey(name), checked); }

// A list's items are kept under the list's name and the item's index.
bool InMemoryDesk::IsItemChecked(std::string_view name, int item) {
  // Item 3 of a list "areas" is kept as "areas#3", apart from the list's own flag under "areas".
  return ReadFlag(checked_, ControlKey(name) + "#" + std::to_string(item), false);
}

void InMemoryDesk::SetItemChecked(std::string_view name, int item, bool checked) {
  WriteFlag(checked_, ControlKey(name) + "#" + std::to_string(item), checked);
}

// A control nobody disabled is enabled.
bool InMemoryDesk::IsEnabled(std::string_view name) { return ReadFlag(enabled_, ControlKey(name), true); }

void InMemoryDesk::SetEnabled(std::string_view name, bool enabled) { WriteFlag(enabled_, ControlKey(name), enabled); }

void InMemoryDesk::SetProgress(int position) {
  std::lock_guard lock(mutex_);
  // std::clamp needs minimum <= maximum, which SetProgressRange keeps true. In the range 0 to 100,
  // position 150 becomes 100.
  progress_ = std::clamp(position, progressMinimum_, progressMaximum_);
}

void InMemoryDesk::SetProgressRange(int minimum, int maximum) {
  std::lock_guard lock(mutex_);
  progressMinimum_ = minimum;
  // A reversed range shrinks to one point: 10 to 5 becomes 10 to 10, and the position is then
  // pulled to 10.
  progressMaximum_ = std::max(minimum, maximum);
  progress_ = std::clamp(progress_, progressMinimum_, progressMaximum_);
}

void InMemoryDesk::SetCaptchaPicture(std::string_view imageBytes) {
  std::lock_guard lock(mutex_);
  captcha_ = imageBytes;
}

void InMemoryDesk::SetTimerPeriod(int milliseconds) {
  std::lock_guard lock(mutex_);
  timerPeriod_ = milliseconds;
}

// The caller holds the mutex, since the row count is read here.
bool InMemoryDesk::Inside(int row, int column) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 && column < kColumnCount;
}

int InMemoryDesk::IndexLocked(RowKey key) const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace bexol
