/*
 * Builds the whole text in memory, cell by cell; a row of x and 5" becomes x,"5""", and no rows
 * give an empty text.
 */
#include "desk/table_csv.h"

namespace bexol {

std::string CsvCell(const std::string& cell) {
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string CsvText(const std::vector<TableRow>& rows) {
  std::string text;
  for (const TableRow& row : rows) {
    for (const std::string& cell : row) text += CsvCell(cell) + ",";
    text += "\r\n";
  }
  return text;
}

}  // namespace bexol
