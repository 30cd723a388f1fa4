#pragma once
// The table as CSV, the one form both front ends write: one line per row, every cell
// followed by ",", lines ending CR LF; a cell holding a comma, a double quote, CR or LF is
// quoted with its quotes doubled. The bytes are the cells' own (GBK system text).
#include <string>
#include <vector>

#include "desk/desk.h"

namespace bexol {

// One cell in that form (without its comma).
std::string CsvCell(const std::string& cell);
std::string CsvText(const std::vector<TableRow>& rows);

}  // namespace bexol
