#pragma once
// A Desk whose table (with row keys) and named controls live in memory, behind one mutex, so
// pool workers may call it like the window. The console front end and the workflow tests
// build on it; each decides how the log, the waits and an unknown control name show.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "desk/desk.h"

namespace bexol {

class InMemoryDesk : public Desk {
 public:
  // Copies of what the desk holds, for the front end and tests.
  std::vector<TableRow> Rows() const;
  std::vector<int> FittedColumns() const;
  int Progress() const;
  int ProgressMaximum() const;
  std::string CaptchaPicture() const;
  int TimerPeriod() const;

  void ClearTable() override;
  int AppendRow(const TableRow& row) override;
  int AppendRows(const std::vector<TableRow>& rows) override;
  std::string CellText(int row, int column) override;
  void SetCellText(int row, int column, std::string_view text) override;
  int RowCount() override;
  void DeleteRow(int row) override;
  void MakeRowVisible(int) override {}
  int SelectedRow() override { return -1; }
  void FitColumn(int column) override;
  RowKey KeyOfRow(int row) override;
  std::vector<RowKey> RowKeys() override;
  int IndexOfRow(RowKey key, int hint = -1) override;
  std::string CellTextOf(RowKey key, int hint, int column) override;
  bool SetCellTextOf(RowKey key, int hint, int column, std::string_view text) override;
  bool DeleteRowOf(RowKey key, int hint) override;
  bool MakeRowVisibleOf(RowKey key, int hint) override;

  std::string ControlText(std::string_view name) override;
  void SetControlText(std::string_view name, std::string_view text) override;
  bool IsChecked(std::string_view name) override;
  void SetChecked(std::string_view name, bool checked) override;
  bool IsItemChecked(std::string_view name, int item) override;
  void SetItemChecked(std::string_view name, int item, bool checked) override;
  bool IsEnabled(std::string_view name) override;
  void SetEnabled(std::string_view name, bool enabled) override;

  void SetProgress(int position) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetCaptchaPicture(std::string_view imageBytes) override;
  void SetTimerPeriod(int milliseconds) override;
  void ProcessEvents() override {}
  void PumpIfInput() override {}

 protected:
  // Called (outside the lock) for a control name the form does not have: such a call is a
  // mistake in the caller, never a control that happens to be empty.
  virtual void OnUnknownControl(std::string_view name) = 0;

 private:
  // The map key of a known control; reports an unknown one.
  std::string ControlKey(std::string_view name);
  // A flag of a control under the lock; `absent` for one never set.
  bool ReadFlag(const std::map<std::string, bool>& flags, const std::string& key, bool absent);
  void WriteFlag(std::map<std::string, bool>& flags, const std::string& key, bool value);
  bool Inside(int row, int column) const;
  int IndexLocked(RowKey key) const;

  mutable std::mutex mutex_;
  std::vector<TableRow> rows_;
  std::vector<RowKey> keys_;
  RowKey lastKey_ = 0;
  std::vector<int> fitted_;
  // The bar's position stays inside its range, as the window's does; it starts as the window's.
  int progress_ = 0;
  int progressMinimum_ = 0;
  int progressMaximum_ = 100;
  std::string captcha_;
  int timerPeriod_ = 0;
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> checked_;
  std::map<std::string, bool> enabled_;
};

}  // namespace bexol
