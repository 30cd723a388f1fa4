#pragma once
// The window as the workflow sees it: the activity table, the log, the named controls,
// the progress bar, the captcha picture, the timer and the pumping wait. All texts are
// GBK bytes. A call from any thread is carried out whole on the GUI thread and returns
// when done; rows and columns count from 0.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

inline constexpr int kColumnCount = 10;
using TableRow = std::array<std::string, kColumnCount>;

// The activity table's columns that the workflow reads by meaning.
inline constexpr int kRowIdColumn = 1;     // the activity id; 已申请 once marked
inline constexpr int kRowEndColumn = 3;    // the end time
inline constexpr int kRowNameColumn = 5;
inline constexpr int kRowUnitsColumn = 6;  // the trial's units
inline constexpr int kRowPriceColumn = 8;
inline constexpr int kRowRidColumn = 9;    // the id the trial's page is opened by

// A row's identity for its whole life in the table, never reused within a run; 0 is no row.
// Steps that wait (and so let other handlers delete, sort or refill the table) hold the key,
// not the index, across the wait.
using RowKey = uint64_t;

class Desk {
 public:
  virtual ~Desk() = default;

  // The activity table.
  virtual void ClearTable() = 0;
  // Appends a whole row at the end; returns its index.
  virtual int AppendRow(const TableRow& row) = 0;
  // Appends the rows at the end in one step (one trip to the GUI thread for a whole page);
  // returns the index of the first.
  virtual int AppendRows(const std::vector<TableRow>& rows) = 0;
  // "" for a row or column outside the table.
  virtual std::string CellText(int row, int column) = 0;
  // Does nothing for a row or column outside the table.
  virtual void SetCellText(int row, int column, std::string_view text) = 0;
  virtual int RowCount() = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void MakeRowVisible(int row) = 0;
  // -1 when no row is selected.
  virtual int SelectedRow() = 0;
  virtual void FitColumn(int column) = 0;

  // Rows by key. Each call is carried out whole on the GUI thread, so the row cannot change
  // between finding it and acting on it. `hint` is the index where the row was last seen.
  // 0 outside the table.
  virtual RowKey KeyOfRow(int row) = 0;
  // The keys of all rows, in table order.
  virtual std::vector<RowKey> RowKeys() = 0;
  // The row's index now, -1 when it is gone.
  virtual int IndexOfRow(RowKey key, int hint = -1) = 0;
  // "" when the row is gone.
  virtual std::string CellTextOf(RowKey key, int hint, int column) = 0;
  // False when the row is gone.
  virtual bool SetCellTextOf(RowKey key, int hint, int column, std::string_view text) = 0;
  virtual bool DeleteRowOf(RowKey key, int hint) = 0;
  virtual bool MakeRowVisibleOf(RowKey key, int hint) = 0;

  // The log box: the text carries its own line breaks.
  virtual void AppendLog(std::string_view text) = 0;

  // Controls by form name (the widget's objectName, as UTF-8).
  virtual std::string ControlText(std::string_view name) = 0;
  virtual void SetControlText(std::string_view name, std::string_view text) = 0;
  virtual bool IsChecked(std::string_view name) = 0;
  virtual void SetChecked(std::string_view name, bool checked) = 0;
  // Items of the check list box by index.
  virtual bool IsItemChecked(std::string_view name, int item) = 0;
  virtual void SetItemChecked(std::string_view name, int item, bool checked) = 0;
  virtual bool IsEnabled(std::string_view name) = 0;
  virtual void SetEnabled(std::string_view name, bool enabled) = 0;

  // A position outside the bar's range is shown at the nearer end, never dropped.
  virtual void SetProgress(int position) = 0;
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  // Shows image bytes (PNG, JPEG, GIF...) in the captcha picture box; empty clears it.
  virtual void SetCaptchaPicture(std::string_view imageBytes) = 0;
  // Period of the timer 时钟1 in milliseconds; 0 stops it.
  virtual void SetTimerPeriod(int milliseconds) = 0;

  // Dispatches all pending window events of the GUI thread.
  virtual void ProcessEvents() = 0;
  // Waits while events keep being dispatched; see web/wait_time.h for the units.
  // An omitted amount with unit 0 never returns. Always true.
  virtual bool WaitPumping(std::optional<int64_t> amount, int unit = 0) = 0;
  // Dispatches pending events only when user input is waiting.
  virtual void PumpIfInput() = 0;
};

}  // namespace bexol
