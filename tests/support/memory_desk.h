#pragma once
// A Desk in memory for workflow tests: the table, the log and the named controls kept in
// plain containers behind one mutex, so pool workers may call it like the window.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desk/desk.h"
#include "web/wait_time.h"

namespace bexol::testsupport {

class MemoryDesk : public Desk {
 public:
  std::vector<TableRow> Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  std::string Log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<int> FittedColumns() const {
    std::lock_guard lock(mutex_);
    return fitted_;
  }
  int Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  int ProgressMaximum() const {
    std::lock_guard lock(mutex_);
    return progressMaximum_;
  }
  // Every enable or disable, in order, as "name=0/1".
  std::vector<std::string> EnableHistory() const {
    std::lock_guard lock(mutex_);
    return enableHistory_;
  }

  void ClearTable() override {
    std::lock_guard lock(mutex_);
    rows_.clear();
    keys_.clear();
  }
  int AppendRow(const TableRow& row) override { return AppendRows({row}); }
  int AppendRows(const std::vector<TableRow>& rows) override {
    std::lock_guard lock(mutex_);
    const int first = static_cast<int>(rows_.size());
    for (const TableRow& row : rows) {
      rows_.push_back(row);
      keys_.push_back(++lastKey_);
    }
    return first;
  }
  std::string CellText(int row, int column) override {
    std::lock_guard lock(mutex_);
    return Inside(row, column) ? rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] : "";
  }
  void SetCellText(int row, int column, std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (Inside(row, column)) rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
  }
  int RowCount() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
  }
  void DeleteRow(int row) override {
    std::lock_guard lock(mutex_);
    if (!Inside(row, 0)) return;
    rows_.erase(rows_.begin() + row);
    keys_.erase(keys_.begin() + row);
  }
  void MakeRowVisible(int) override {}
  int SelectedRow() override { return -1; }
  void FitColumn(int column) override {
    std::lock_guard lock(mutex_);
    fitted_.push_back(column);
  }
  RowKey KeyOfRow(int row) override {
    std::lock_guard lock(mutex_);
    return Inside(row, 0) ? keys_[static_cast<size_t>(row)] : 0;
  }
  std::vector<RowKey> RowKeys() override {
    std::lock_guard lock(mutex_);
    return keys_;
  }
  int IndexOfRow(RowKey key, int = -1) override {
    std::lock_guard lock(mutex_);
    return IndexLocked(key);
  }
  std::string CellTextOf(RowKey key, int, int column) override {
    std::lock_guard lock(mutex_);
    const int row = IndexLocked(key);
    return Inside(row, column) ? rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] : "";
  }
  bool SetCellTextOf(RowKey key, int, int column, std::string_view text) override {
    std::lock_guard lock(mutex_);
    const int row = IndexLocked(key);
    if (!Inside(row, column)) return false;
    rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    return true;
  }
  bool DeleteRowOf(RowKey key, int) override {
    std::lock_guard lock(mutex_);
    const int row = IndexLocked(key);
    if (row < 0) return false;
    rows_.erase(rows_.begin() + row);
    keys_.erase(keys_.begin() + row);
    return true;
  }
  bool MakeRowVisibleOf(RowKey key, int) override { return IndexOfRow(key) >= 0; }
  void AppendLog(std::string_view text) override {
    std::lock_guard lock(mutex_);
    log_ += text;
  }
  std::string ControlText(std::string_view name) override {
    std::lock_guard lock(mutex_);
    return texts_[std::string(name)];
  }
  void SetControlText(std::string_view name, std::string_view text) override {
    std::lock_guard lock(mutex_);
    texts_[std::string(name)] = text;
  }
  bool IsChecked(std::string_view name) override {
    std::lock_guard lock(mutex_);
    return checked_[std::string(name)];
  }
  void SetChecked(std::string_view name, bool checked) override {
    std::lock_guard lock(mutex_);
    checked_[std::string(name)] = checked;
  }
  bool IsItemChecked(std::string_view name, int item) override {
    std::lock_guard lock(mutex_);
    return checked_[std::string(name) + "#" + std::to_string(item)];
  }
  void SetItemChecked(std::string_view name, int item, bool checked) override {
    std::lock_guard lock(mutex_);
    checked_[std::string(name) + "#" + std::to_string(item)] = checked;
  }
  bool IsEnabled(std::string_view name) override {
    std::lock_guard lock(mutex_);
    const auto found = enabled_.find(std::string(name));
    return found == enabled_.end() || found->second;
  }
  void SetEnabled(std::string_view name, bool enabled) override {
    std::lock_guard lock(mutex_);
    enabled_[std::string(name)] = enabled;
    enableHistory_.push_back(std::string(name) + (enabled ? "=1" : "=0"));
  }
  void SetProgress(int position) override {
    std::lock_guard lock(mutex_);
    progress_ = position;
  }
  void SetProgressRange(int, int maximum) override {
    std::lock_guard lock(mutex_);
    progressMaximum_ = maximum;
  }
  void SetCaptchaPicture(std::string_view) override {}
  void SetTimerPeriod(int) override {}
  void ProcessEvents() override {}
  bool WaitPumping(std::optional<int64_t> amount, int unit = 0) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(WaitMilliseconds(amount, unit)));
    return true;
  }
  void PumpIfInput() override {}

 private:
  bool Inside(int row, int column) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 && column < kColumnCount;
  }
  int IndexLocked(RowKey key) const {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return static_cast<int>(i);
    }
    return -1;
  }

  mutable std::mutex mutex_;
  std::vector<TableRow> rows_;
  std::vector<RowKey> keys_;
  RowKey lastKey_ = 0;
  std::string log_;
  std::vector<int> fitted_;
  int progress_ = 0;
  int progressMaximum_ = 0;
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> checked_;
  std::map<std::string, bool> enabled_;
  std::vector<std::string> enableHistory_;
};

}  // namespace bexol::testsupport
