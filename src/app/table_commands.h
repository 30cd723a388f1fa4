#pragma once
// The commands on the activity table: the row menu, opening a row's page in the browser,
// deleting the selected row, sorting by a column and writing the table to "bexol.csv".
// All run on the GUI thread and dispatch no events while they work.
#include <QPoint>

#include <string>
#include <string_view>
#include <vector>

#include "desk/desk.h"
#include "desk/table_csv.h"

namespace bexol {

class Context;
class MainWindow;

inline constexpr const char* kCsvFileName = "bexol.csv";

// Pops up the row menu at the table position `at` when a row is selected.
void ShowRowMenu(MainWindow& window, QPoint at);
// Opens column 9 of the selected row: a text under 16 bytes is an activity id (its item page
// on the trial site), anything longer a whole address. Only http and https are opened.
void BrowseCurrentRow(Context& context, MainWindow& window);
// The same for a rid cell's text (GBK) from anywhere; what is not opened is logged on `desk`.
void BrowseRid(Context& context, Desk& desk, std::string_view rid);
void DeleteCurrentRow(MainWindow& window);
// Flips the column's direction flag and sorts by it; the rows move whole (with their keys).
void SortByColumn(Context& context, MainWindow& window, int column);
// Writes the whole table to "bexol.csv" in the current directory; a failure logs one line.
void ExportCsv(MainWindow& window);

// The address BrowseCurrentRow opens for a rid cell (GBK), and whether it may be opened.
std::string BrowseAddress(std::string_view rid, std::string_view trialHost);
bool IsWebAddress(std::string_view address);

}  // namespace bexol
