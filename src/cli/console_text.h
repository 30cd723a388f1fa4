#pragma once
// How the console lays out what a person reads: columns aligned by the cells a terminal
// gives each character (a CJK character takes two), and every time in the shop's zone, the
// zone said once in a header line when it is not the local one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trial/shop_time.h"

namespace bexol::cli {

// The terminal cells of UTF-8 text: two for East Asian wide and full-width characters, none
// for combining marks, one for the rest (a byte that is not UTF-8 counts one).
int DisplayWidth(std::string_view utf8);
// `utf8` and spaces to `width` cells, on the right (PadRight) or the left (PadLeft).
std::string PadRight(std::string_view utf8, int width);
std::string PadLeft(std::string_view utf8, int width);
// At most `width` cells: a longer text is cut at a character and ends with "…".
std::string FitWidth(std::string_view utf8, int width);

// Rows of cells (the first row the header) as lines, each column as wide as its widest cell,
// two spaces between columns; the columns flagged in `rightAligned` (numbers) on the right.
std::string AlignedTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned);

}  // namespace bexol::cli
